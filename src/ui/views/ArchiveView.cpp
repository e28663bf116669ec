#include "ui/views/ArchiveView.h"

namespace quillary::ui {

ArchiveView::ArchiveView(QWidget* parent)
    : QWidget(parent) {}

} // namespace quillary::ui

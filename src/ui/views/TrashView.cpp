#include "ui/views/TrashView.h"

namespace quillary::ui {

TrashView::TrashView(QWidget* parent)
    : QWidget(parent) {}

} // namespace quillary::ui

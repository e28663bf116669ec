#include "ui/views/EventLogView.h"

namespace quillary::ui {

EventLogView::EventLogView(QWidget* parent)
    : QWidget(parent) {}

} // namespace quillary::ui

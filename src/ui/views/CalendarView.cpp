#include "ui/views/CalendarView.h"

namespace quillary::ui {

CalendarView::CalendarView(QWidget* parent)
    : QWidget(parent) {}

} // namespace quillary::ui

#pragma once

#include <QWidget>

namespace quillary::ui {

class CalendarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarView)

public:
    explicit CalendarView(QWidget* parent = nullptr);
};

} // namespace quillary::ui

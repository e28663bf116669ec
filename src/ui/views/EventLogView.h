#pragma once

#include <QWidget>

namespace quillary::ui {

class EventLogView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLogView)

public:
    explicit EventLogView(QWidget* parent = nullptr);
};

} // namespace quillary::ui

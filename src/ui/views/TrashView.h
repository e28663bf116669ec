#pragma once

#include <QWidget>

namespace quillary::ui {

class TrashView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashView)

public:
    explicit TrashView(QWidget* parent = nullptr);
};

} // namespace quillary::ui

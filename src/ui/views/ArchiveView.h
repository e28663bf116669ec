#pragma once

#include <QWidget>

namespace quillary::ui {

class ArchiveView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArchiveView)

public:
    explicit ArchiveView(QWidget* parent = nullptr);
};

} // namespace quillary::ui

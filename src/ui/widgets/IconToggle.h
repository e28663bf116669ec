#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace quillary::ui {

// A small painted icon button: `idleIcon` in `idle` colour, `hover` colour under the pointer;
// when checkable and checked, `checkedIcon` in `checked` colour. The board's columns, the column
// manager and the new-project dialog all draw their pins and crosses with it.
class IconToggle final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconToggle)

public:
    struct Look {
        QString idleIcon;
        QString checkedIcon;
        QColor idle;
        QColor hover;
        QColor checked;
        int iconSize = 12; // in a square button 4 px larger
    };

    IconToggle(Look look, const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_look.iconSize + 4, m_look.iconSize + 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace quillary::ui

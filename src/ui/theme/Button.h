#pragma once

#include "ui/theme/Styles.h"

#include <QAbstractButton>

namespace quillary::ui::theme {

class HoverEase;

// A button in one of the named styles: an optional icon and a label in a row, drawn from its
// style alone, easing into its under-the-pointer look over 150 ms. An icon-only button takes
// its tooltip as its accessible name.
class Button final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Button)

public:
    Button(const ButtonStyle* style, QString iconName, const QString& text,
           QWidget* parent = nullptr);

    void setStyle(const ButtonStyle* style);
    const ButtonStyle* style() const { return m_style; }
    void setIconName(QString name);
    void setIconSize(int size);
    // Shown after the label: a small down-chevron, for buttons that open a list.
    void setTrailingIcon(QString name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // 0 at rest, 1 fully under the pointer (for tests and painting).
    qreal hoverProgress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ButtonStyle* m_style;
    QString m_iconName;
    QString m_trailingIcon;
    int m_iconSize = ButtonMetrics::iconSize;
    HoverEase* m_hover;
};

// A colour part of the way from `from` to `to`.
QColor blend(const QColor& from, const QColor& to, qreal progress);

} // namespace quillary::ui::theme

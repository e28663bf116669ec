#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <functional>

namespace quillary::ui {

// A tag filter pill: "#tag" (or "Все") in a rounded outline, coloured when active.
class TagPill final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor text;
        QColor fill;
        QColor border;
    };
    TagPill(const QString& text, Look inactive, Look active, QWidget* parent = nullptr);
    ~TagPill() override;

    void setActive(bool active);
    bool isActive() const { return m_activeFlag; }
    // A custom tag's pill carries a remove badge, shown while the pointer is over the pill.
    QAbstractButton* addRemoveBadge(const QString& accessibleName);
    QAbstractButton* removeBadge() const { return m_badge; }
    // The adder's pill is outlined with dashes; under the pointer it takes its active look.
    void setDashed(bool dashed) { m_dashed = dashed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBadge(bool show);
    void placeBadge();
    Look m_inactive;
    Look m_activeLook;
    bool m_activeFlag = false;
    bool m_dashed = false;
    // Beside the pill in its row rather than inside it, so that the part over the corner is
    // drawn and takes the pointer too.
    QPointer<QAbstractButton> m_badge;
};

// A flat button of a segmented switch or a menu list: an icon and a label, painted in the
// colours the caller sets for rest, hover and "current".
class FlatButton final : public QAbstractButton {
    Q_OBJECT

public:
    FlatButton(QString iconName, const QString& text, int textSize, int iconSize,
               QWidget* parent = nullptr);

    QColor ink = QColor(0x47, 0x55, 0x69);
    QColor hoverInk = QColor(0x94, 0xa3, 0xb8);
    QColor fill = Qt::transparent;
    QColor hoverFill = Qt::transparent;
    QColor iconInk;   // the icon's own colour where it differs from the text's
    QColor tabBorder; // when set, an outline open at the bottom, as a selected tab has
    int paddingX = 10;
    int paddingY = 5;
    int radius = 6;

    QSize sizeHint() const override;
    // Focus that came from the keyboard is ringed; focus a press gave is not.
    bool showsFocusRing() const { return hasFocus() && m_ring; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_iconName;
    int m_iconSize;
    bool m_ring = false;
};

// A list that opens under a button. A transparent layer over the whole window catches a click
// outside the list: it closes the list and reaches nothing beneath.
class PopupList final : public QWidget {
    Q_OBJECT

public:
    PopupList(QWidget* window, int minimumWidth);
    FlatButton* addItem(const QString& iconName, const QString& text, int textSize,
                        std::function<void()> chosen);
    // Opens below `anchor`, its left (or right) edge on the anchor's, with the focus on its
    // first item; that focus is ringed unless the followed anchor was just pressed with the
    // pointer.
    void openBelow(QWidget* anchor, bool alignRight);
    // The button that opens the list, whose presses tell how it was opened.
    void followInputOf(QWidget* anchor);
    void close();
    bool isOpen() const;
    QWidget* layer() const { return m_layer; }
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Presses on the list's own padding and gaps stay with it: they neither close it nor reach
    // the window behind.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_layer;
    int m_minimumWidth;
    QPointer<QWidget> m_watched; // the anchor whose input is followed
    bool m_pressedByPointer = false;
};

} // namespace quillary::ui

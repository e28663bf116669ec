/*
 * Draws and drives three self-painted controls: a pill that can carry a remove badge on its
 * corner, a flat button with an icon and a label, and a list that pops up under a button. The
 * pill's pointer and focus events decide whether the badge shows, while its moves, resizes and
 * reparenting decide where it sits. The list is a child of a layer laid over the window, so
 * showing or hiding that layer opens or closes it. Its rows are flat buttons, and the focus reason
 * it passes to the first one decides whether that row draws a focus ring.
 */
#include "ui/frame/HeaderParts.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kBadge = 14;

// The red circle with a white cross over a custom pill's corner.
class RemoveBadge final : public QAbstractButton {
public:
    explicit RemoveBadge(QWidget* parent)
        : QAbstractButton(parent) {
        setFixedSize(kBadge, kBadge);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the badge but a click does not focus it, so pressing it leaves the focus
        // where it was.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::red500);
        p.drawEllipse(rect());
        // A 10 px cross drawn at (2, 2) is centred in the 14 px circle: 2 + 10 + 2. Change these
        // numbers together with kBadge.
        p.drawPixmap(
            2, 2, theme::icon(QStringLiteral("x"), palette::white, 10, 3.0, devicePixelRatioF()));
    }
};

} // namespace

TagPill::TagPill(const QString& text, Look inactive, Look active, QWidget* parent)
    : QAbstractButton(parent)
    , m_inactive(inactive)
    , m_activeLook(active) {
    setText(text);
    setFont(theme::font(theme::Family::Sans, 11, 500));
    setCursor(Qt::PointingHandCursor);
    // Repaints on enter and leave; paintEvent picks the look by underMouse().
    setAttribute(Qt::WA_Hover);
}

TagPill::~TagPill() {
    // The badge is normally the pill's sibling, so Qt does not delete it along with the pill. If
    // the shared parent has deleted it first, the QPointer is null and this does nothing.
    delete m_badge.data();
}

void TagPill::setActive(bool active) {
    m_activeFlag = active;
    update();
}

QAbstractButton* TagPill::addRemoveBadge(const QString& accessibleName) {
    m_badge = new RemoveBadge(parentWidget() ? parentWidget() : this);
    m_badge->setAccessibleName(accessibleName);
    m_badge->setToolTip(accessibleName);
    m_badge->hide();
    // Lets the pill hear when the badge loses the focus or the pointer, which its own events do
    // not tell it.
    m_badge->installEventFilter(this);
    return m_badge;
}

// The badge shows under the pointer, and for the keyboard while the pill or the badge has focus.
void TagPill::showBadge(bool show) {
    if (!m_badge) {
        return;
    }
    // Passing false asks for a fresh check rather than forcing the badge away: it stays while the
    // pointer or the focus is on either widget. The isVisible() test keeps a queued call from
    // bringing the badge back beside a pill hidden in the meantime.
    const bool keep = isVisible() && (show || underMouse() || hasFocus() || m_badge->hasFocus() ||
                                      m_badge->underMouse());
    m_badge->setVisible(keep);
    if (keep) {
        placeBadge();
        m_badge->raise();
    }
}

void TagPill::placeBadge() {
    if (!m_badge) {
        return;
    }
    // Over the top-right corner, reaching 4 px beyond it: the row leaves room for it.
    const QPoint corner = m_badge->parentWidget() == this
                              ? QPoint(width(), 0)
                              : geometry().topLeft() + QPoint(width(), 0);
    // A sibling badge is placed in the row's coordinates. For a pill at (100, 10) that is 50 wide,
    // the corner is (150, 10) and the badge goes to (140, 6), covering x from 140 to 154.
    m_badge->move(corner + QPoint(-kBadge + 4, -4));
}

bool TagPill::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && m_badge && parentWidget() &&
        m_badge->parentWidget() != parentWidget()) {
        // Laid out into a row of its own: the badge goes along.
        const bool shown = m_badge->isVisible();
        // setParent() hides a widget, which is why the visibility is read before and restored
        // after.
        m_badge->setParent(parentWidget());
        m_badge->setVisible(shown);
        placeBadge();
    }
    return QAbstractButton::event(event);
}

void TagPill::moveEvent(QMoveEvent* event) {
    placeBadge();
    QAbstractButton::moveEvent(event);
}

void TagPill::hideEvent(QHideEvent* event) {
    if (m_badge) {
        // A sibling is not hidden along with the pill, so it has to be done here.
        m_badge->hide();
    }
    QAbstractButton::hideEvent(event);
}

void TagPill::focusInEvent(QFocusEvent* event) {
    showBadge(true);
    QAbstractButton::focusInEvent(event);
}

void TagPill::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // Queued: focus may be moving to the badge itself.
    QMetaObject::invokeMethod(
        this, [this] { showBadge(false); }, Qt::QueuedConnection);
}

bool TagPill::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_badge &&
        (event->type() == QEvent::FocusOut || event->type() == QEvent::Leave)) {
        // The pointer or the focus may be going back to the pill, so the check waits until that
        // has settled. With the pill as context, the call is dropped if the pill is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this] { showBadge(false); }, Qt::QueuedConnection);
    }
    return QAbstractButton::eventFilter(watched, event);
}

QSize TagPill::sizeHint() const {
    const QFontMetrics m(font());
    // Text 30 wide in a font 14 high gives 48 by 20.
    return QSize(m.horizontalAdvance(text()) + 16 + 2, m.height() + 4 + 2);
}

void TagPill::enterEvent(QEnterEvent* event) {
    showBadge(true);
    QAbstractButton::enterEvent(event);
}

void TagPill::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    // Queued: the pointer may be going onto the badge, which is told only after this.
    QMetaObject::invokeMethod(
        this, [this] { showBadge(false); }, Qt::QueuedConnection);
}

void TagPill::resizeEvent(QResizeEvent* event) {
    placeBadge();
    QAbstractButton::resizeEvent(event);
}

void TagPill::paintEvent(QPaintEvent*) {
    const Look& look = m_activeFlag || (m_dashed && underMouse()) ? m_activeLook : m_inactive;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(look.fill);
    QPen pen(hasFocus() ? palette::cyan400 : look.border, 1);
    if (m_dashed) {
        pen.setStyle(Qt::DashLine);
    }
    p.setPen(pen);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(look.text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

FlatButton::FlatButton(QString iconName, const QString& text, int textSize, int iconSize,
                       QWidget* parent)
    : QAbstractButton(parent)
    , m_iconName(std::move(iconName))
    , m_iconSize(iconSize) {
    setText(text);
    setFont(theme::font(theme::Family::Sans, textSize, 500));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics m(font());
    int width = 2 * paddingX + m.horizontalAdvance(text());
    if (!m_iconName.isEmpty()) {
        // The 6 px gap counts only when there is text. With a padding of 10 and a 12 px icon, a 40
        // px label gives 78, and no label gives 32.
        width += m_iconSize + (text().isEmpty() ? 0 : 6);
    }
    return QSize(width, std::max(m.height(), m_iconSize) + 2 * paddingY);
}

void FlatButton::paintEvent(QPaintEvent*) {
    const bool over = underMouse() || isDown();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // A fully transparent hoverFill means no hover fill, so the resting one stays.
    p.fillPath(path, over && hoverFill.alpha() > 0 ? hoverFill : fill);
    if (tabBorder.isValid()) {
        // The bottom edge is not inset, so the two sides run right down to it.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
        QPainterPath open;
        open.moveTo(r.bottomLeft());
        open.lineTo(r.left(), r.top() + radius);
        open.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
        open.lineTo(r.right() - radius, r.top());
        open.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
        open.lineTo(r.bottomRight());
        p.setPen(QPen(tabBorder, 1));
        p.drawPath(open);
    }
    if (showsFocusRing()) {
        p.setPen(QPen(palette::at(palette::cyan400, 30), 1));
        p.drawPath(path);
    }
    const QColor text = over ? hoverInk : ink;
    int x = paddingX;
    if (!m_iconName.isEmpty()) {
        // A valid iconInk holds under the pointer too; otherwise the icon changes colour with the
        // text.
        p.drawPixmap(x, (height() - m_iconSize) / 2,
                     theme::icon(m_iconName, iconInk.isValid() ? iconInk : text, m_iconSize, 2.0,
                                 devicePixelRatioF()));
        x += m_iconSize + 6;
    }
    p.setPen(text);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
}

void FlatButton::focusInEvent(QFocusEvent* event) {
    // Every reason but the mouse counts as the keyboard, so a plain setFocus() call rings the
    // button as well.
    m_ring = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
}

namespace {

// The layer under an open list: transparent, but for the list's shadow.
class ListLayer final : public QWidget {
public:
    using QWidget::QWidget;
    QPointer<QWidget> list;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!list) {
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow falls outside the list's own rectangle, where the list cannot paint. As the
        // list is the layer's child, its geometry is already in the layer's coordinates.
        theme::paintShadow(p, QRectF(list->geometry()), 8, theme::Shadow::Menu);
    }
};

} // namespace

PopupList::PopupList(QWidget* window, int minimumWidth)
    : QWidget(nullptr)
    , m_layer(new ListLayer(window))
    , m_minimumWidth(minimumWidth) {
    static_cast<ListLayer*>(m_layer)->list = this;
    // The layer catches the click that closes the list.
    m_layer->hide();
    setParent(m_layer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    class Catcher final : public QObject {
    public:
        // Owned by the list, so the pointer it keeps does not outlive its target.
        explicit Catcher(PopupList* list)
            : QObject(list)
            , m_list(list) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) {
                m_list->close();
                return true;
            }
            return false;
        }

    private:
        PopupList* m_list;
    };
    m_layer->installEventFilter(new Catcher(this));
}

FlatButton* PopupList::addItem(const QString& iconName, const QString& text, int textSize,
                               std::function<void()> chosen) {
    auto* item = new FlatButton(iconName, text, textSize, 12, this);
    item->paddingX = 10;
    item->paddingY = 6;
    // The list closes before the action runs, so whatever the action opens or focuses does not
    // compete with it. `chosen` must hold a callable, as it is called unchecked.
    connect(item, &QAbstractButton::clicked, this, [this, chosen = std::move(chosen)] {
        close();
        chosen();
    });
    layout()->addWidget(item);
    return item;
}

void PopupList::clear() {
    while (QLayoutItem* item = layout()->takeAt(0)) {
        // takeAt() hands over only the layout item; the widget is still the list's child and has
        // to be deleted separately.
        delete item->widget();
        delete item;
    }
}

void PopupList::openBelow(QWidget* anchor, bool alignRight) {
    QWidget* window = m_layer->parentWidget();
    // Fitted again at each opening, since the window may have been resized while the layer was
    // hidden.
    m_layer->setGeometry(window->rect());
    adjustSize();
    resize(std::max(width(), m_minimumWidth), sizeHint().height());
    // The anchor must be inside the window for mapTo(). The layer starts at the window's origin,
    // so the result also serves as a position within the layer.
    const QPoint below = anchor->mapTo(window, QPoint(0, anchor->height() + 4));
    // Needs the final width set above. An anchor at x 500, 80 wide, with a list 200 wide gives
    // 380, so both right edges meet at 580.
    const int x = alignRight ? below.x() + anchor->width() - width() : below.x();
    move(x, below.y());
    m_layer->show();
    m_layer->raise();
    show();
    // An anchor that is not followed counts as opened from the keyboard.
    const bool byPointer = anchor == m_watched && m_pressedByPointer;
    m_pressedByPointer = false; // told again by the next press
    // With no items, the list opens and the focus stays where it was.
    if (auto* first = findChild<QAbstractButton*>()) {
        first->setFocus(byPointer ? Qt::MouseFocusReason : Qt::TabFocusReason);
    }
}

// One anchor is followed at a time: a new one replaces the old, whose filter is removed. It must
// not be null.
void PopupList::followInputOf(QWidget* anchor) {
    if (m_watched) {
        m_watched->removeEventFilter(this);
    }
    m_watched = anchor;
    anchor->installEventFilter(this);
}

bool PopupList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched) {
        // The second of two quick presses arrives as a double click instead of a press, so both
        // are counted. The event is only noted and still reaches the button.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            m_pressedByPointer = true;
        } else if (event->type() == QEvent::KeyPress) {
            m_pressedByPointer = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An ignored mouse event passes on to the parent, here the layer, whose filter would take a press
// for one outside the list and close it. Accepting it in this and the next three handlers stops
// that.
void PopupList::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void PopupList::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void PopupList::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void PopupList::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void PopupList::close() {
    // The list goes out of sight with its layer and keeps its items for the next opening.
    m_layer->hide();
}

bool PopupList::isOpen() const {
    // Also false while the window itself is hidden, even if the list was not closed.
    return m_layer->isVisible();
}

void PopupList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::MenuStyle& st = theme::menuStyle();
    p.setBrush(st.fill);
    p.setPen(QPen(st.border, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), st.radius, st.radius);
}

} // namespace quillary::ui

/*
 * Keeps the list of cards and the pointer, press and keyboard state that goes with it; geometry
 * comes from the subclass through cardAt and cardRect. Mouse moves reach setHovered, which shares
 * two looks between the card under the pointer and the one just left, and pointerLook finds the
 * look for a card being painted. A left press notes its card, and a release on that same card goes
 * through activate to the select handler.
 */
#include "ui/widgets/EntryCardList.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace quillary::ui {

EntryCardList::EntryCardList(const QString& accessibleName, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_hoverLook(new theme::CardLook(viewport(), theme::cardHoverGlow(), false))
    , m_leavingLook(new theme::CardLook(viewport(), theme::cardHoverGlow(), false)) {
    painted::installAccessibility<EntryCardList>();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet(theme::scrollBarStyle());
    // Without tracking, moves arrive only while a button is held, and no card would light up under
    // a bare pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(accessibleName);
    verticalScrollBar()->setSingleStep(48);
}

EntryCardList::~EntryCardList() {
    // Done in the body, while m_cards and the widget itself still exist.
    m_accessible.clear();
}

void EntryCardList::setCards(state::EntryList cards) {
    m_cards = std::move(cards);
    // With card 4 current and a new list of 3, min(4, 2) gives 2; an empty list gives -1, the
    // value for no card.
    m_current = std::min(m_current, cardCount() - 1);
    // A press begun on the old list must not open whatever card now has the same index.
    m_pressed = -1;
    m_hovered = -1;
    m_leaving = -1;
    m_hoverEntry.reset();
    m_leavingEntry.reset();
    m_hoverLook->setOver(false);
    m_leavingLook->setOver(false);
    m_accessible.keepOnly(m_cards);
}

void EntryCardList::activate(int index) {
    if (index < 0 || index >= cardCount() || !m_onSelect) {
        return;
    }
    const state::EntryPtr entry = card(index); // the handler may replace the list
    m_onSelect(*entry);
}

QAccessibleInterface* EntryCardList::accessibleCard(int index) {
    return m_accessible.of(this, index);
}

const theme::CardLook* EntryCardList::pointerLook(int index) const {
    if (index < 0 || index >= cardCount()) {
        return nullptr;
    }
    const state::Entry* entry = card(index).get();
    // Cards are matched by entry, not by index. The hover look is tried first, so a card
    // re-entered while still fading gets the brightening look. isOver counts too, as a look just
    // switched on may still have a hover of 0.
    for (const auto& [look, shown] : {std::pair{m_hoverLook, m_hoverEntry.get()},
                                      std::pair{m_leavingLook, m_leavingEntry.get()}}) {
        if (shown == entry && (look->hover() > 0 || look->isOver())) {
            return look;
        }
    }
    return nullptr;
}

void EntryCardList::paintFocusRing(QPainter& painter, qreal radius) const {
    if (!hasFocus() || !m_showRing || m_current < 0 || m_current >= cardCount()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::cyan400, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen is centred 2 px outside the card, so the ring covers 1 to 3 px from its edge;
    // the radius grows by the same 2 to keep the corners parallel.
    painter.drawRoundedRect(QRectF(cardRect(m_current)).adjusted(-2, -2, 2, 2), radius + 2,
                            radius + 2);
    painter.restore();
}

void EntryCardList::setHovered(int index) {
    if (index == m_hovered) {
        return;
    }
    if (m_hovered >= 0) {
        // The card the pointer left fades out while the new one lights up.
        std::swap(m_hoverLook, m_leavingLook);
        m_leaving = m_hovered;
        m_leavingEntry = m_hoverEntry;
        // After the swap this is the look that was lit, so it fades from its present strength.
        m_leavingLook->setOver(false);
    }
    m_hovered = index;
    m_hoverEntry = index >= 0 ? card(index) : state::EntryPtr();
    if (index >= 0) {
        m_hoverLook->setOver(true);
    }
    viewport()->setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

bool EntryCardList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        setHovered(-1);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void EntryCardList::mouseMoveEvent(QMouseEvent* event) {
    setHovered(cardAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EntryCardList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = cardAt(event->position().toPoint());
        m_showRing = false;
        if (m_pressed >= 0) {
            // Arrow keys carry on from the clicked card; a press between cards leaves the current
            // one alone.
            m_current = m_pressed;
        }
        viewport()->update();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void EntryCardList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int released = cardAt(event->position().toPoint());
        // The press is forgotten whatever the outcome. The released >= 0 test matters because a
        // press and release both off the cards would compare equal at -1.
        const int pressed = std::exchange(m_pressed, -1);
        if (released >= 0 && released == pressed) {
            activate(released);
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void EntryCardList::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_showRing = true;
    }
    if (m_current < 0 && cardCount() > 0) {
        // Chosen before notifyFocus, so there is a current card by the time the focus is
        // announced.
        m_current = firstCardInView();
    }
    painted::notifyFocus(this);
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void EntryCardList::focusOutEvent(QFocusEvent* event) {
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

} // namespace quillary::ui

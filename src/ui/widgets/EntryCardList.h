#pragma once

#include "state/Records.h"
#include "ui/widgets/PaintedCards.h"

#include <QAbstractScrollArea>
#include <array>
#include <functional>

namespace quillary::ui {

namespace theme {
class CardLook;
}

// A scrolling area of painted entry cards that the pointer and the keyboard both work: the card
// under the pointer glows while the one it left fades out, a press released on the card it
// started on opens it, and a ring shows the keyboard's card after Tab or the arrows (not after
// a click). Each card is an accessible push button named by its title. Where the cards lie and
// how the keys move between them is the subclass's.
class EntryCardList : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryCardList)

public:
    ~EntryCardList() override;

    void setOnSelectEntry(std::function<void(const state::Entry&)> onSelect) {
        m_onSelect = std::move(onSelect);
    }

    int cardCount() const { return static_cast<int>(m_cards.size()); }
    const state::EntryPtr& card(int index) const {
        return m_cards[static_cast<std::size_t>(index)];
    }
    // Where a card is in the viewport, and the card at a point of it (-1 for none).
    virtual QRect cardRect(int index) const = 0;
    virtual int cardAt(QPoint viewportPos) const = 0;

    int currentIndex() const { return m_current; }
    // Moves the keyboard's card to `index` and scrolls it into view.
    virtual void setCurrentIndex(int index) = 0;
    // Opens the card's entry, as a press does.
    void activate(int index);
    // What a screen reader says of a card after its title.
    virtual QString cardDescription(int index) const = 0;
    QAccessibleInterface* accessibleCard(int index);

protected:
    EntryCardList(const QString& accessibleName, QWidget* parent);

    // New cards: the pointer's marks are dropped, the keyboard's card stays in range.
    void setCards(state::EntryList cards);
    const state::EntryList& cards() const { return m_cards; }
    // The card the keyboard starts from when the list takes the focus without one.
    virtual int firstCardInView() const = 0;

    // The look the pointer gives card `index` (under it, or fading after it left), or none.
    const theme::CardLook* pointerLook(int index) const;
    // The cards whose glows are painted below all cards: the one left, then the one under.
    std::array<int, 2> glowingCards() const { return {m_leaving, m_hovered}; }
    // The keyboard's ring around the current card, when it shows.
    void paintFocusRing(QPainter& painter, qreal radius) const;

    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    int m_current = -1;
    bool m_showRing = false; // after the keyboard moved it, not after a click

private:
    void setHovered(int index);

    state::EntryList m_cards;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_leaving = -1;
    state::EntryPtr m_hoverEntry;
    state::EntryPtr m_leavingEntry;
    theme::CardLook* m_hoverLook;
    theme::CardLook* m_leavingLook;
    std::function<void(const state::Entry&)> m_onSelect;
    painted::CardInterfaces m_accessible;
};

} // namespace quillary::ui

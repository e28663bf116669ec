#pragma once

#include "state/Records.h"
#include "ui/widgets/PaintedCards.h"
#include "ui/views/EntryCard.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <functional>
#include <unordered_map>

namespace quillary::ui {

namespace theme {
class CardLook;
}

// The entries view's scrolling area: the pinned section (heading and cards), the separator and
// the grid of the other cards, on the grid background. Cards are painted, not widgets, and only
// the rows near the viewport are ever measured: the others count at an estimated height until
// they come into view, so a journal of any size lays out at once. The cards are still reached
// by keyboard (a focus ring moved by the arrows, Home/End and Page Up/Down; Enter or Space
// opens) and by assistive technology (each card an accessible push button).
class EntryGrid final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryGrid)

public:
    explicit EntryGrid(QWidget* parent = nullptr);
    ~EntryGrid() override;

    void setEntries(state::EntryList pinned, state::EntryList unpinned);
    void setColumns(int columns);
    int columns() const { return m_columns; }
    void setOnSelectEntry(std::function<void(const state::Entry&)> onSelect) {
        m_onSelect = std::move(onSelect);
    }

    // Cards in order: the pinned ones, then the others.
    int cardCount() const { return static_cast<int>(m_cards.size()); }
    int pinnedCount() const { return m_pinnedCount; }
    const state::EntryPtr& card(int index) const {
        return m_cards[static_cast<std::size_t>(index)];
    }
    bool hasHeading() const { return m_pinnedCount > 0; }
    bool hasSeparator() const { return m_pinnedCount > 0 && cardCount() > m_pinnedCount; }
    // Where a card is in the viewport, as far as the rows are known.
    QRect cardRect(int index) const;
    int cardAt(QPoint viewportPos) const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int measuredRowCount() const;

    int currentIndex() const { return m_current; }
    // Moves the focus ring to `index` and scrolls it into view.
    void setCurrentIndex(int index);
    // Opens the card's entry, as a press does.
    void activate(int index);
    // What a screen reader says of a card after its title.
    QString cardDescription(int index) const;
    QAccessibleInterface* accessibleCard(int index);
    // The card's look of the moment (under the pointer, fading out, or at rest).
    EntryCard::Look cardLook(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class RowKind { Heading, Cards, Separator };
    struct Row {
        RowKind kind;
        int gapBefore = 0;
        int first = 0; // first card, for rows of cards
        int count = 0;
        int height = 0;
        bool measured = false;
    };

    void rebuildRows();
    void recomputeTops();
    int rowAtY(int y) const;
    int cardRowOf(int index) const;
    int columnWidth() const;
    int columnX(int column) const;
    void measureRow(Row& row);
    // Measures the rows near the viewport, keeping the row at its top where it was.
    void layoutVisible();
    void updateScrollBar();
    const EntryCard& cardLayout(int index);
    void setHovered(int index);
    void paintHeading(QPainter& painter, const QRect& row);
    void paintSeparator(QPainter& painter, const QRect& row);

    state::EntryList m_cards;
    int m_pinnedCount = 0;
    int m_columns = 1;
    std::vector<Row> m_rows;
    std::vector<int> m_tops;     // each row's top in content coordinates, then the content height
    std::vector<int> m_cardRows; // the rows of cards, by position in m_rows
    int m_estimate = 170;
    int m_layoutWidth = -1;
    std::unordered_map<const state::Entry*, EntryCard> m_layouts;
    int m_current = -1;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_leaving = -1;
    bool m_showRing = false; // after the keyboard moved it, not after a click
    state::EntryPtr m_hoverEntry;
    state::EntryPtr m_leavingEntry;
    theme::CardLook* m_hoverLook;
    theme::CardLook* m_leavingLook;
    std::function<void(const state::Entry&)> m_onSelect;
    painted::CardInterfaces m_accessible;
};

// How many columns the cards take at the window's client width.
int entryColumns(int windowWidth);

} // namespace quillary::ui

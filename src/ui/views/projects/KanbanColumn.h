#pragma once

#include "state/Records.h"
#include "ui/views/projects/KanbanCard.h"
#include "ui/widgets/PaintedCards.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QWidget>
#include <functional>
#include <unordered_map>

class QAbstractButton;
class QScrollBar;
class QVariantAnimation;

namespace quillary::ui {

class BoardDrag;
class KanbanColumn;
namespace theme {
class CardLook;
}

// A column's cards, top to bottom, painted rather than built as widgets. Only the cards near the
// visible part are ever measured; the others count at an estimated height until they come into
// view, so a column of any length opens at once. The keyboard moves a focus ring over the cards;
// pointer and keys that lift a card are handed to the board's drag.
class KanbanCardList final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KanbanCardList)

public:
    explicit KanbanCardList(KanbanColumn* column);
    ~KanbanCardList() override;

    KanbanColumn* column() const { return m_column; }
    void setDrag(BoardDrag* drag) { m_drag = drag; }
    void setOnSelectEntry(std::function<void(const state::Entry&)> onSelect) {
        m_onSelect = std::move(onSelect);
    }

    void setCards(state::EntryList cards);
    int cardCount() const { return static_cast<int>(m_cards.size()); }
    const state::EntryPtr& card(int index) const {
        return m_cards[static_cast<std::size_t>(index)];
    }
    int indexOf(const std::string& entryId) const;

    // Where a card stands in the column's order, in viewport coordinates (measured if it is near
    // the visible part, estimated otherwise).
    QRect cardRect(int index) const;
    // Where it is painted now: during a drag the cards of the dragged card's column move aside.
    QRect shownRect(int index) const;
    int cardAt(QPoint viewportPos) const;
    // The cards whose place in the column's order meets the visible part, measured first.
    std::vector<int> visibleCards();
    // The cards whose place is known: those in view and the measured ones up to a viewport's
    // height beyond either edge, so that an arrow key can reach past the edge.
    std::vector<int> knownCards();
    int measuredCount() const;

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Opens the card's entry, as a press does.
    void activate(int index);
    // Scrolls so that the card is in full view, gliding when `smooth`.
    void ensureVisible(int index, bool smooth);
    // Scrolls so that `rect` (viewport coordinates) is in view, gliding.
    void revealRect(const QRect& rect);

    // Drag feedback. The dragged card is drawn dimmed at the place of `overIndex` (a card of
    // this column, or -1 for its own place) while the cards between slide aside.
    void setDragged(int index);
    void setArrangement(int overIndex, bool animate = true);
    int draggedIndex() const { return m_dragged; }
    int arrangedOver() const { return m_over; }
    bool sliding() const;
    // A card left out of the painting while the drag copy glides onto its place.
    void setHiddenEntry(const state::Entry* entry);

    KanbanCard::Look cardLook(int index) const;
    QString cardDescription(int index) const;
    QAccessibleInterface* accessibleCard(int index);

    static constexpr int kPadding = 8;
    static constexpr int kGap = 8;

signals:
    // The cards moved by `dy` on screen because the list scrolled (not when the scroll position
    // only follows a change of measured heights, which leaves the cards where they are).
    void cardsScrolled(int dy);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int cardWidth() const;
    const KanbanCard& layout(int index);
    void recomputeTops(int from);
    void layoutVisible(qreal reach = 1.0);
    void updateScrollBar();
    int indexAtContentY(int y) const;
    int shift(int index) const;
    qreal shownShift(int index) const;
    void setHovered(int index);

    KanbanColumn* m_column;
    BoardDrag* m_drag = nullptr;
    std::function<void(const state::Entry&)> m_onSelect;
    state::EntryList m_cards;
    std::vector<int> m_heights;
    std::vector<char> m_measured;
    std::vector<int> m_tops; // each card's top in content coordinates, then the content's end
    std::unordered_map<const state::Entry*, KanbanCard> m_layouts;
    int m_layoutWidth = -1;
    bool m_adjusting = false;
    int m_current = -1;
    bool m_showRing = false;
    int m_hovered = -1;
    state::EntryPtr m_hoverEntry;
    theme::CardLook* m_hoverLook;
    int m_dragged = -1;
    int m_over = -1;
    const state::Entry* m_hiddenEntry = nullptr;
    std::vector<qreal> m_slideFrom;
    QVariantAnimation* m_slide;
    painted::CardInterfaces m_accessible;
};

// One column of the board: a head with the column's colour, title, pin mark, card count and a
// button that writes a new entry into it, over the list of its cards. 288 px wide, never less.
class KanbanColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KanbanColumn)

public:
    explicit KanbanColumn(const state::Column& column, QWidget* parent = nullptr);
    // The column "Без столбца" that leads the board while some of the project's cards stand in
    // none of its columns. It is none of the project's columns: it has a neutral colour, no pin
    // and no add button, its cards keep store order, and nothing can be dropped into it.
    static KanbanColumn* loose(QWidget* parent);

    void setColumn(const state::Column& column);
    const state::Column& column() const { return m_column; }
    bool isLoose() const { return m_loose; }
    QString title() const { return QString::fromStdString(m_column.title); }
    void setCards(state::EntryList cards);
    KanbanCardList* list() const { return m_list; }
    // None for the loose column.
    QAbstractButton* addButton() const { return m_add; }

    static constexpr int kWidth = 288;
    static constexpr int kHeadHeight = 38;

signals:
    void addRequested(const std::string& columnId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KanbanColumn(const state::Column& column, bool loose, QWidget* parent);

    state::Column m_column;
    bool m_loose;
    QColor m_colour;
    KanbanCardList* m_list;
    QAbstractButton* m_add = nullptr;
};

// Moves `bar` to `target` (clamped to its range) over a short glide, as scrolling done by the
// program does; a glide already running on it is replaced.
void glideScrollBar(QScrollBar* bar, int target);
// Stops a glide running on `bar`, leaving it where it is.
void stopGlide(QScrollBar* bar);

} // namespace quillary::ui

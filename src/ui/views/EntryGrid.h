#pragma once

#include "state/Records.h"
#include "state/SearchHits.h"
#include "ui/views/EntryCard.h"
#include "ui/widgets/EntryCardList.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace quillary::ui {

// The entries view's scrolling area: the pinned section (heading and cards), the separator and
// the grid of the other cards, on the grid background. Cards are painted, not widgets, and only
// the rows near the viewport are ever measured: the others count at an estimated height until
// they come into view, so a journal of any size lays out at once. The cards are still reached
// by keyboard (a focus ring moved by the arrows, Home/End and Page Up/Down; Enter or Space
// opens) and by assistive technology (each card an accessible push button).
class EntryGrid final : public EntryCardList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryGrid)

public:
    explicit EntryGrid(QWidget* parent = nullptr);

    void setEntries(state::EntryList pinned, state::EntryList unpinned);
    // The search the cards mark their hits of (none when empty); set before the entries it chose.
    void setSearch(const std::string& query);
    void setColumns(int columns);
    int columns() const { return m_columns; }

    // Cards in order: the pinned ones, then the others.
    int pinnedCount() const { return m_pinnedCount; }
    bool hasHeading() const { return m_pinnedCount > 0; }
    bool hasSeparator() const { return m_pinnedCount > 0 && cardCount() > m_pinnedCount; }
    // Where a card is in the viewport, as far as the rows are known.
    QRect cardRect(int index) const override;
    int cardAt(QPoint viewportPos) const override;
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int measuredRowCount() const;

    void setCurrentIndex(int index) override;
    QString cardDescription(int index) const override;
    // The card's look of the moment (under the pointer, fading out, or at rest).
    EntryCard::Look cardLook(int index) const;
    // The card laid out at the column width (kept while the entry, width and search stay).
    const EntryCard& cardLayout(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    int firstCardInView() const override;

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
    void paintHeading(QPainter& painter, const QRect& row);
    void paintSeparator(QPainter& painter, const QRect& row);

    int m_pinnedCount = 0;
    int m_columns = 1;
    std::vector<Row> m_rows;
    std::vector<int> m_tops;     // each row's top in content coordinates, then the content height
    std::vector<int> m_cardRows; // the rows of cards, by position in m_rows
    int m_estimate = 170;
    int m_layoutWidth = -1;
    std::unordered_map<const state::Entry*, EntryCard> m_layouts;
    std::string m_query;
    std::optional<state::SearchHits> m_search;
};

// How many columns the cards take at the window's client width.
int entryColumns(int windowWidth);

} // namespace quillary::ui

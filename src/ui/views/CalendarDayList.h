#pragma once

#include "state/Records.h"
#include "ui/widgets/PaintedCards.h"
#include "ui/widgets/TagChip.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QStringList>
#include <functional>
#include <unordered_map>

namespace quillary::ui {

namespace theme {
class CardLook;
}

// One card of the calendar's side panel, laid out for a width: pin and bell icons with the title
// on one line, the excerpt in at most two lines, the tag chips wrapping, the creation time.
class CalendarCard final {
public:
    CalendarCard(state::EntryPtr entry, int width);

    const state::EntryPtr& entry() const { return m_entry; }
    int height() const { return m_height; }
    const QString& title() const { return m_title; }
    const QStringList& excerptLines() const { return m_excerpt; }
    const std::vector<TagChip>& chips() const { return m_chips; }
    const QString& time() const { return m_time; }

    void paint(QPainter& painter, const QRect& frame, const QColor& border) const;

    // `createdAt` as local time, HH:mm.
    static QString timeOf(const std::string& createdAt);

    static constexpr int kRadius = 8;

private:
    state::EntryPtr m_entry;
    int m_width;
    QString m_title;
    QStringList m_excerpt;
    std::vector<TagChip> m_chips;
    ChipFlow m_flow;
    QString m_time;
    int m_height = 0;
};

// The entries of the chosen day, as painted cards in a scrolling column; a card is measured only
// when it comes near the viewport, so a day holding any number of entries opens at once. With
// no cards it says why (no day chosen, or none on that day). A card opens with a press, and by
// keyboard (arrows move a focus ring, Enter or Space opens); each card is an accessible push
// button named by its title.
class CalendarDayList final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarDayList)

public:
    explicit CalendarDayList(QWidget* parent = nullptr);
    ~CalendarDayList() override;

    // `message` is shown instead when `entries` is empty.
    void setEntries(state::EntryList entries, QString message);
    void setOnSelectEntry(std::function<void(const state::Entry&)> onSelect) {
        m_onSelect = std::move(onSelect);
    }

    const QString& message() const { return m_message; }
    int cardCount() const { return static_cast<int>(m_cards.size()); }
    const state::EntryPtr& card(int index) const {
        return m_cards[static_cast<std::size_t>(index)];
    }
    // The card's layout (measured now if it was not yet).
    const CalendarCard& cardLayout(int index);
    int measuredCount() const { return static_cast<int>(m_layouts.size()); }
    QRect cardRect(int index) const;
    int cardAt(QPoint viewportPos) const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    void activate(int index);
    // What a screen reader says of a card after its title.
    QString cardDescription(int index) const;
    QAccessibleInterface* accessibleCard(int index);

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
    int cardWidth() const;
    void resetHeights();
    void recomputeTops();
    int cardAtY(int y) const;
    void layoutVisible();
    void updateScrollBar();
    void setHovered(int index);

    state::EntryList m_cards;
    QString m_message;
    std::vector<int> m_heights;
    std::vector<int> m_tops; // each card's top in content coordinates, then the content height
    std::unordered_map<int, CalendarCard> m_layouts;
    int m_layoutWidth = -1;
    int m_estimate = 96;
    int m_current = -1;
    int m_pressed = -1;
    int m_hovered = -1;
    int m_leaving = -1;
    bool m_showRing = false;
    theme::CardLook* m_hoverLook;
    theme::CardLook* m_leavingLook;
    std::function<void(const state::Entry&)> m_onSelect;
    painted::CardInterfaces m_accessible;
};

} // namespace quillary::ui

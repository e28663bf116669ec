#pragma once

#include "state/Records.h"
#include "ui/widgets/EntryCardList.h"
#include "ui/widgets/TagChip.h"

#include <QStringList>
#include <unordered_map>

namespace quillary::ui {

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
    static QString timeOf(std::string_view createdAt);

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
class CalendarDayList final : public EntryCardList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarDayList)

public:
    explicit CalendarDayList(QWidget* parent = nullptr);

    // `message` is shown instead when `entries` is empty. With `keepPlace` (the same day's
    // entries after a change) the list stays where it was scrolled and the keyboard's card
    // follows its entry; otherwise the list starts from its top.
    void setEntries(state::EntryList entries, QString message, bool keepPlace = false);

    const QString& message() const { return m_message; }
    // The card's layout (measured now if it was not yet).
    const CalendarCard& cardLayout(int index);
    int measuredCount() const { return static_cast<int>(m_layouts.size()); }
    QRect cardRect(int index) const override;
    int cardAt(QPoint viewportPos) const override;
    void setCurrentIndex(int index) override;
    QString cardDescription(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    int firstCardInView() const override;

private:
    int cardWidth() const;
    void resetHeights();
    void recomputeTops();
    int cardAtY(int y) const;
    void layoutVisible();
    void updateScrollBar();

    QString m_message;
    std::vector<int> m_heights;
    std::vector<int> m_tops; // each card's top in content coordinates, then the content height
    std::unordered_map<int, CalendarCard> m_layouts;
    int m_layoutWidth = -1;
    int m_estimate = 96;
};

} // namespace quillary::ui

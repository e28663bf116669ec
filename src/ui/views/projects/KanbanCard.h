#pragma once

#include "state/Records.h"
#include "ui/widgets/TagChip.h"

#include <QColor>
#include <QRect>
#include <QStringList>

class QPainter;

namespace quillary::ui {

// One card of the board, laid out for a given width: the title row (grip, pin, title on one
// line), and indented below it up to two lines of the text's start, the tag chips and the day
// it was written. Painted by the column that holds it; a card is not a widget.
class KanbanCard final {
public:
    KanbanCard(state::EntryPtr entry, int width);

    const state::EntryPtr& entry() const { return m_entry; }
    int height() const { return m_height; }
    const QString& title() const { return m_title; }
    const QStringList& excerptLines() const { return m_excerpt; }
    const QString& date() const { return m_date; }
    int chipCount() const { return static_cast<int>(m_chips.size()); }

    struct Look {
        QColor border;
        QColor glow;
        qreal glowBlur = 0;
    };
    void paint(QPainter& painter, const QRect& frame, const Look& look) const;
    static void paintGlow(QPainter& painter, const QRect& frame, const Look& look);

    // The floating copy that follows a drag: the title row alone on a lighter fill, in a card
    // of `size`.
    static void paintCopy(QPainter& painter, const QRect& frame, const state::Entry& entry);

    // The first 80 characters of the plain text.
    static QString excerptOf(const state::Entry& entry);
    // `createdAt` as a short Russian date without the year ("14 дек.") in local time.
    static QString dateOf(std::string_view createdAt);

    static constexpr int kRadius = 6;
    // A card's height before it is measured: the title row, one line of text and the date.
    static constexpr int kEstimatedHeight = 82;

private:
    state::EntryPtr m_entry;
    int m_width;
    QString m_title;
    QStringList m_excerpt;
    std::vector<TagChip> m_chips;
    ChipFlow m_flow;
    QString m_date;
    int m_height = 0;
};

} // namespace quillary::ui

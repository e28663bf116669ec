#pragma once

#include "state/Records.h"
#include "ui/widgets/TagChip.h"
#include "ui/widgets/TextHits.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>

class QPainter;

namespace quillary::ui {

// One card of the entries view, laid out for a given width: the title in at most two lines
// and the excerpt in at most three (each ending in an ellipsis when cut), the tag chips
// wrapping, the date. Painted by the grid that owns it; a card is not a widget.
//
// Given a search, the card marks where it occurs in the title and the excerpt, and an excerpt
// whose first hit lies past its usual length starts a little before that hit instead.
class EntryCard final {
public:
    EntryCard(state::EntryPtr entry, int width, const state::SearchHits* search = nullptr);

    const state::EntryPtr& entry() const { return m_entry; }
    // The card's natural height; a row of cards takes the tallest of them.
    int height() const { return m_height; }
    const QStringList& titleLines() const { return m_title; }
    const QStringList& excerptLines() const { return m_excerpt; }
    const QString& date() const { return m_date; }

    // A search hit as the card marks it: characters [from, from + length) of a line, and where
    // they lie along it in pixels.
    struct Mark {
        int line = 0;
        int from = 0;
        int length = 0;
        qreal x = 0;
        qreal width = 0;
    };
    const std::vector<Mark>& titleMarks() const { return m_titleMarks; }
    const std::vector<Mark>& excerptMarks() const { return m_excerptMarks; }

    // The look of the moment: the border, and the glow around the card (none at rest).
    struct Look {
        QColor border;
        QColor glow;
        qreal glowBlur = 0;
    };
    // `frame` may be taller than the natural height: the card then fills it.
    void paint(QPainter& painter, const QRect& frame, const Look& look) const;
    // Only the glow, around the card and not under it, painted before the cards so that
    // neighbours cover it.
    static void paintGlow(QPainter& painter, const QRect& frame, const Look& look);

    // The first `length` characters of the plain text, white space run together as it is shown.
    static QString excerptOf(const std::string& plain, int length);
    // The same, but when the first hit of `search` ends past those characters: an ellipsis and
    // the text from a little before that hit.
    static QString excerptOf(const std::string& plain, int length, const state::SearchHits& search);
    // `createdAt` as a short Russian date ("5 янв. 2026 г.") in local time.
    static QString dateOf(std::string_view createdAt);

    static constexpr int kRadius = 8;

private:
    state::EntryPtr m_entry;
    int m_width;
    QStringList m_title;
    QStringList m_excerpt;
    std::vector<Mark> m_titleMarks;
    std::vector<Mark> m_excerptMarks;
    std::vector<TagChip> m_chips;
    ChipFlow m_flow;
    QString m_date;
    int m_height = 0;
};

// `text` broken into lines `width` wide, at most `maxLines` of them; what does not fit goes into
// the last line, cut with an ellipsis. `starts`, when given, receives where each line begins in
// `text`.
QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines,
                      std::vector<int>* starts = nullptr);

} // namespace quillary::ui

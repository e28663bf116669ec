/*
 * Lays out one entry as a card of a fixed width and paints it. The constructor does the measuring:
 * it wraps the title and the excerpt, turns search hits into marks on the wrapped lines, flows the
 * tag chips, formats the date and adds up the height. Painting walks down the same sections with
 * the same fonts and constants, so a change to one side has to be made on the other. The width and
 * the search are used up at construction, so a change of either needs a new card.
 */
#include "ui/views/EntryCard.h"

#include "state/Dates.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/HitStyle.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/DisplayText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace quillary::ui {

namespace {

constexpr int kBorder = 1;
constexpr int kPadding = 16;
constexpr int kPinRoom = 24; // kept free right of the title for the pin icon
constexpr int kPinIcon = 14;
constexpr int kPinInset = 8;
constexpr int kTitleLine = 20; // 14 px text
constexpr int kTitleGap = 8;
constexpr int kExcerptLine = 16; // 12 px text
constexpr int kExcerptGap = 12;
constexpr int kChipGap = 4;
constexpr int kChipsGap = 8;
constexpr int kDateLine = 15; // 10 px text keeps the surrounding 1.5
constexpr int kClockIcon = 10;
constexpr int kClockGap = 4;
// Counted in UTF-16 units of the raw text, before runs of white space are folded.
constexpr int kExcerptLength = 150;
constexpr int kLeadIn = 40; // characters of an excerpt moved to a hit shown before the hit

QFont titleFont() {
    return theme::font(theme::Family::Sans, 14, 600);
}
QFont excerptFont() {
    return theme::font(theme::Family::Sans, 12);
}
QFont dateFont() {
    return theme::font(theme::Family::Sans, 10);
}

// UTF-16 units in the UTF-8 `text` up to byte `end`.
std::size_t unitsBefore(std::string_view text, std::size_t end) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < end && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A continuation byte (10xxxxxx) adds nothing, so a character is counted once, at its lead
        // byte. A two-byte Cyrillic letter gives 1, a four-byte character 1 + 1 = 2, as in a
        // QString.
        units += (c & 0xC0) != 0x80;
        units += c >= 0xF0; // a surrogate pair
    }
    return units;
}

// Where to start an excerpt led in to a hit at byte `hit`: up to kLeadIn characters before it,
// from the start of a word when one begins in that stretch.
std::size_t leadInStart(std::string_view text, std::size_t hit) {
    std::size_t start = hit;
    // The count rises only on a lead byte, so the walk ends at the start of a character and never
    // inside one.
    for (int chars = 0; start > 0 && chars < kLeadIn;) {
        --start;
        chars += (static_cast<unsigned char>(text[start]) & 0xC0) != 0x80;
    }
    if (start == 0) {
        return 0;
    }
    // Skips the word the walk may have landed in: if the stretch reads "ello big " before the hit,
    // the excerpt starts at "big". With no white space in the stretch it starts where the walk
    // ended, even inside a word.
    const auto space = text.substr(start, hit - start).find_first_of(" \t\n\r");
    return space == std::string_view::npos ? start : start + space + 1;
}

// The marks of `hits` in `text` laid out as `lines` beginning at `starts`: a hit over two lines
// is marked on both, and what an ellipsis cut off is not marked.
std::vector<EntryCard::Mark> marksOf(const std::vector<TextHit>& hits, const QString& text,
                                     const QStringList& lines, const std::vector<int>& starts,
                                     const QFont& font) {
    std::vector<EntryCard::Mark> marks;
    if (hits.empty()) {
        return marks;
    }
    // Has to be the font the line is painted with, or the washes would drift away from their
    // characters.
    const QFontMetricsF metrics(font);
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QString& line = lines[l];
        const int start = starts[static_cast<std::size_t>(l)];
        // The characters of the line that are the text's own (not an ellipsis put in).
        int shown = 0;
        // For the text "alpha beta" cut to "alph…" this stops at 4. A hit on "beta", characters 6
        // to 10, is then clipped to 6..4 and dropped below.
        while (shown < line.size() && start + shown < text.size() &&
               line[shown] == text[start + shown]) {
            ++shown;
        }
        for (const TextHit& hit : hits) {
            // The hit is clipped to the line. In "red green blue", wrapped before "blue", the hit
            // "green blue" (from 4, length 10) gives 4..9 on the first line and 10..14 on the
            // second, which starts at 10; there the mark is at 0 with length 4.
            const int from = std::max(hit.from, start);
            const int to = std::min(hit.from + hit.length, start + shown);
            if (from >= to) {
                continue;
            }
            const int at = from - start;
            marks.push_back({static_cast<int>(l), at, to - from,
                             metrics.horizontalAdvance(line.left(at)),
                             metrics.horizontalAdvance(line.mid(at, to - from))});
        }
    }
    return marks;
}

// Draws `line` in `box` with its marks: the wash first, then the line, then the marked
// characters again in the brighter ink, clipped to their marks so that every glyph stays where
// the line put it.
void drawMarkedLine(QPainter& painter, const QRect& box, const QString& line,
                    const std::vector<EntryCard::Mark>& marks, int index) {
    const theme::HitStyle& style = theme::hitStyle();
    std::vector<QRectF> washes;
    for (const EntryCard::Mark& mark : marks) {
        if (mark.line == index) {
            // The mark's x counts from the start of the line, hence the box's left edge is added.
            // The wash reaches one pixel past the characters on both sides.
            washes.emplace_back(box.left() + mark.x - 1, box.top() + 1, mark.width + 2,
                                box.height() - 2);
        }
    }
    if (!washes.empty()) {
        // The pen is switched off for the washes and must come back, since the line below is drawn
        // with the caller's pen.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.fill);
        for (const QRectF& wash : washes) {
            painter.drawRoundedRect(wash, style.radius, style.radius);
        }
        painter.restore();
    }
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
    for (const QRectF& wash : washes) {
        painter.save();
        // Intersected with the clip already set, so that drawing stays within what the caller
        // allowed.
        painter.setClipRect(wash, Qt::IntersectClip);
        painter.setPen(style.text);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
        painter.restore();
    }
}

} // namespace

QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines,
                      std::vector<int>* starts) {
    QStringList lines;
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line's start and length are settled only once its width is set, so this comes before
        // they are read.
        line.setLineWidth(width);
        // The last line allowed takes the whole rest of the text, not just its own piece.
        // elidedText returns it unchanged when it fits and cuts it with an ellipsis when it does
        // not.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            if (starts) {
                starts->push_back(line.textStart());
            }
            break;
        }
        const QString piece = text.mid(line.textStart(), line.textLength());
        lines << piece.trimmed();
        if (starts) {
            // The trimmed line begins after its leading white space, so its start moves on by as
            // much; marksOf compares line and text character by character from there.
            int lead = 0;
            while (lead < piece.size() && piece[lead].isSpace()) {
                ++lead;
            }
            starts->push_back(line.textStart() + lead);
        }
    }
    layout.endLayout();
    return lines;
}

QString EntryCard::excerptOf(const std::string& plain, int length) {
    // n UTF-16 units never take more than 4n bytes of UTF-8: convert no more than that.
    std::size_t bytes = std::min<std::size_t>(plain.size(), 4 * static_cast<std::size_t>(length));
    // The limit may fall inside a character. Going back to a lead byte drops that character whole
    // instead of decoding a piece of it.
    while (bytes < plain.size() && (static_cast<unsigned char>(plain[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    QString excerpt = QString::fromUtf8(plain.data(), static_cast<qsizetype>(bytes)).left(length);
    // left() counts UTF-16 units and can split a surrogate pair; the lone first half is dropped.
    if (!excerpt.isEmpty() && excerpt.back().isHighSurrogate()) {
        excerpt.chop(1);
    }
    return excerpt.simplified();
}

QString EntryCard::excerptOf(const std::string& plain, int length,
                             const state::SearchHits& search) {
    const std::vector<state::TextSpan> first = search.in(plain, 1);
    // The end of the hit decides, not its start: with a length of 150, a hit over units 145 to 155
    // would be cut, so the excerpt is led in to it. Hits are given in bytes, hence the conversion.
    if (first.empty() || unitsBefore(plain, first.front().from + first.front().length) <=
                             static_cast<std::size_t>(length)) {
        return excerptOf(plain, length);
    }
    const std::size_t start = leadInStart(plain, first.front().from);
    // The ellipsis takes one of the `length` characters. For 150 up to 604 bytes are passed on
    // while the inner call converts at most 596, so where the text goes on it still sees the byte
    // after its cut and can step back to a whole character.
    return QStringLiteral("…") +
           excerptOf(plain.substr(start, 4 * static_cast<std::size_t>(length) + 4), length - 1);
}

QString EntryCard::dateOf(std::string_view createdAt) {
    const auto millis = state::parseTimestamp(createdAt);
    // A timestamp that cannot be parsed is shown as it stands.
    if (!millis) {
        return QString::fromUtf8(createdAt.data(), static_cast<qsizetype>(createdAt.size()));
    }
    return QString::fromStdString(state::formatLocalDate(*millis, state::DateStyle::ShortWithYear));
}

EntryCard::EntryCard(state::EntryPtr entry, int width, const state::SearchHits* search)
    : m_entry(std::move(entry))
    , m_width(width) {
    // A card 300 wide leaves 300 - 2 * 17 = 266 for the excerpt and the chips, and 266 - 24 = 242
    // for the title beside the pin. The title keeps that room free on unpinned cards too.
    const int inner = width - 2 * (kBorder + kPadding);
    const QString title = displayTitle(*m_entry).simplified();
    if (search && !search->empty()) {
        // Marked only in what the card shows: the title's two lines and the excerpt.
        std::vector<int> starts;
        m_title = wrapLines(title, titleFont(), inner - kPinRoom, 2, &starts);
        // Hits are looked for in the same simplified string that was wrapped, since their
        // positions must agree with `starts`.
        m_titleMarks = marksOf(textHits(*search, title), title, m_title, starts, titleFont());
        const QString excerpt = excerptOf(m_entry->plainText(), kExcerptLength, *search);
        // wrapLines appends, so the title's starts would otherwise be taken for those of the
        // excerpt.
        starts.clear();
        m_excerpt = wrapLines(excerpt, excerptFont(), inner, 3, &starts);
        m_excerptMarks =
            marksOf(textHits(*search, excerpt), excerpt, m_excerpt, starts, excerptFont());
    } else {
        m_title = wrapLines(title, titleFont(), inner - kPinRoom, 2);
        m_excerpt =
            wrapLines(excerptOf(m_entry->plainText(), kExcerptLength), excerptFont(), inner, 3);
    }
    m_chips.reserve(m_entry->tags.size());
    for (const auto& tag : m_entry->tags) {
        m_chips.emplace_back(tag, kCardChip);
    }
    m_flow = flowChips(m_chips, inner, kChipGap);
    m_date = dateOf(m_entry->createdAt);
    // With two title lines, three excerpt lines and no chips: 34 + 40 + 8 + 48 + 12 + 15 = 157.
    // Both gaps count even when there is no excerpt, and paint() steps over them likewise.
    m_height = 2 * (kBorder + kPadding) + static_cast<int>(m_title.size()) * kTitleLine +
               kTitleGap + static_cast<int>(m_excerpt.size()) * kExcerptLine + kExcerptGap +
               (m_chips.empty() ? 0 : m_flow.height + kChipsGap) + kDateLine;
}

void EntryCard::paintGlow(QPainter& painter, const QRect& frame, const Look& look) {
    if (look.glow.alpha() == 0 || look.glowBlur <= 0) {
        return;
    }
    // The glow lies around the card only: the card's fill is translucent, and a glow under it
    // would tint it.
    const QRectF card(frame);
    // Room for the blur rounded up and a pixel more: a blur of 12.5 gives 14 on every side.
    const qreal reach = std::ceil(look.glowBlur) + 1;
    QPainterPath around;
    around.addRect(card.adjusted(-reach, -reach, reach, reach));
    QPainterPath inside;
    inside.addRoundedRect(card, kRadius, kRadius);
    painter.save();
    painter.setClipPath(around.subtracted(inside), Qt::IntersectClip);
    theme::paintGlow(painter, card, kRadius, look.glow, look.glowBlur);
    painter.restore();
}

void EntryCard::paint(QPainter& painter, const QRect& frame, const Look& look) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel, the one-pixel border runs along pixel centres: it stays sharp and
    // inside the frame.
    const QRectF outline = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette::at(palette::slate800, 60));
    painter.setPen(QPen(look.border, kBorder));
    painter.drawRoundedRect(outline, kRadius, kRadius);

    const qreal dpr = painter.device()->devicePixelRatioF();
    if (m_entry->pinned) {
        // QRect::right() is the last pixel inside, hence the 1. In a frame from 0, 300 wide, the
        // pin starts at 300 - 8 - 14 = 278.
        painter.drawPixmap(
            frame.right() + 1 - kPinInset - kPinIcon, frame.top() + kPinInset,
            theme::icon(QStringLiteral("pin"), palette::amber400, kPinIcon, 2.0, dpr));
    }
    const int left = frame.left() + kBorder + kPadding;
    // Taken from the width the lines were wrapped for, so the frame has to be just as wide. A
    // taller frame leaves its spare room below the date.
    const int inner = m_width - 2 * (kBorder + kPadding);
    int y = frame.top() + kBorder + kPadding;

    painter.setFont(titleFont());
    painter.setPen(palette::slate200);
    for (int i = 0; i < m_title.size(); ++i) {
        // Without a search there are no marks, and the line is drawn once, plainly.
        drawMarkedLine(painter, QRect(left, y, inner - kPinRoom, kTitleLine), m_title[i],
                       m_titleMarks, i);
        y += kTitleLine;
    }
    y += kTitleGap;
    painter.setFont(excerptFont());
    painter.setPen(palette::slate400);
    for (int i = 0; i < m_excerpt.size(); ++i) {
        drawMarkedLine(painter, QRect(left, y, inner, kExcerptLine), m_excerpt[i], m_excerptMarks,
                       i);
        y += kExcerptLine;
    }
    y += kExcerptGap;
    if (!m_chips.empty()) {
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
            // Chip positions count from the corner of the whole flow, so y moves only after the
            // last chip.
            m_chips[i].paint(painter, QPoint(left, y) + m_flow.positions[i]);
        }
        y += m_flow.height + kChipsGap;
    }
    painter.drawPixmap(
        left, y + (kDateLine - kClockIcon) / 2,
        theme::icon(QStringLiteral("clock"), palette::slate500, kClockIcon, 2.0, dpr));
    painter.setFont(dateFont());
    painter.setPen(palette::slate500);
    painter.drawText(QRect(left + kClockIcon + kClockGap, y, inner, kDateLine),
                     Qt::AlignLeft | Qt::AlignVCenter, m_date);
    painter.restore();
}

} // namespace quillary::ui

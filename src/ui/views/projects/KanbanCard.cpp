/*
 * Measures and paints one card of the board. The constructor does the costly work once for a given
 * width: it wraps the excerpt, flows the tag chips and adds up the height, and paint() then draws
 * from those stored results. The two walk the same rows with the same constants, so a change to a
 * row or a gap has to be made in both, or the content no longer fits its frame. A card is not laid
 * out again; another width needs a new card. paintRow() serves both the card and the floating copy
 * of a drag.
 */
#include "ui/views/projects/KanbanCard.h"

#include "state/Dates.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/views/EntryCard.h"
#include "ui/widgets/DisplayText.h"

#include <QFontMetrics>
#include <QPainter>

namespace quillary::ui {

namespace {

constexpr int kBorder = 1;
constexpr int kPadding = 10;
constexpr int kRowLine = 16; // 12 px title on its 16 px line
constexpr int kRowGap = 4;
constexpr int kGripIcon = 10;
constexpr int kPinIcon = 9;
// Grip icon plus gap, 10 + 4, so that the rows below start in line with an unpinned title. A pin
// pushes the title 13 px further, but not the rest.
constexpr int kIndent = 14;
constexpr int kBelowRow = 4;
constexpr int kExcerptLine = 15; // 10 px text
constexpr int kExcerptLength = 80;
constexpr int kChipsAbove = 6;
constexpr int kChipGap = 2;
constexpr int kDateAbove = 6;
constexpr int kDateLine = 14; // 9 px text
constexpr int kClockIcon = 8;
constexpr int kClockGap = 4;

QFont titleFont() {
    return theme::font(theme::Family::Sans, 12, 500);
}
QFont excerptFont() {
    return theme::font(theme::Family::Sans, 10);
}
QFont dateFont() {
    return theme::font(theme::Family::Sans, 9);
}

// The title row: grip, pin when pinned, the title cut to what is left.
void paintRow(QPainter& painter, const QRect& row, const state::Entry& entry, const QColor& grip,
              const QColor& text) {
    const qreal dpr = painter.device()->devicePixelRatioF();
    int x = row.left();
    painter.drawPixmap(x, row.top() + (kRowLine - kGripIcon) / 2,
                       theme::icon(QStringLiteral("grip-vertical"), grip, kGripIcon, 2.0, dpr));
    x += kGripIcon + kRowGap;
    if (entry.pinned) {
        painter.drawPixmap(
            x, row.top() + (kRowLine - kPinIcon) / 2,
            theme::icon(QStringLiteral("pin"), palette::amber400, kPinIcon, 2.0, dpr));
        x += kPinIcon + kRowGap;
    }
    const QFont font = titleFont();
    painter.setFont(font);
    painter.setPen(text);
    // QRect::right() is left + width - 1, hence the + 1. On a very narrow row x may pass the end;
    // the width then stays at 0 instead of going negative.
    const int width = std::max(0, row.right() + 1 - x);
    // The title is read from the entry and not from a laid-out card, because paintCopy() has none.
    painter.drawText(
        QRect(x, row.top(), width, kRowLine), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(displayTitle(entry).simplified(), Qt::ElideRight, width));
}

} // namespace

QString KanbanCard::excerptOf(const state::Entry& entry) {
    return EntryCard::excerptOf(entry.plainText(), kExcerptLength);
}

QString KanbanCard::dateOf(std::string_view createdAt) {
    const auto millis = state::parseTimestamp(createdAt);
    // Text that does not parse as a timestamp is shown as it stands. Its length is passed along
    // because a string_view need not end in a null.
    if (!millis) {
        return QString::fromUtf8(createdAt.data(), static_cast<qsizetype>(createdAt.size()));
    }
    return QString::fromStdString(state::formatLocalDate(*millis, state::DateStyle::Short));
}

KanbanCard::KanbanCard(state::EntryPtr entry, int width)
    : m_entry(std::move(entry))
    , m_width(width) {
    // Both borders and paddings, 22 px, and the indent of 14 go off the width: a card 236 wide
    // wraps its text at 200. `entry` has been moved from by now, so the body reads m_entry.
    const int inner = width - 2 * (kBorder + kPadding) - kIndent;
    m_title = displayTitle(*m_entry).simplified();
    m_excerpt = wrapLines(excerptOf(*m_entry), excerptFont(), inner, 2);
    m_chips.reserve(m_entry->tags.size());
    for (const auto& tag : m_entry->tags) {
        m_chips.emplace_back(tag, kKanbanChip);
    }
    // The positions run parallel to m_chips and are relative to the flow's own corner; paint()
    // adds them to the place where the chips begin.
    m_flow = flowChips(m_chips, inner, kChipGap);
    m_date = dateOf(m_entry->createdAt);
    // The same rows that paint() steps through. Two excerpt lines without chips give 22 + 16 + 4 +
    // 30 + 0 + 6 + 14 = 92; with neither text nor chips the gap above the date goes too, which
    // leaves 56.
    m_height = 2 * (kBorder + kPadding) + kRowLine + kBelowRow +
               static_cast<int>(m_excerpt.size()) * kExcerptLine +
               (m_chips.empty() ? 0 : kChipsAbove + m_flow.height) +
               (m_excerpt.isEmpty() && m_chips.empty() ? 0 : kDateAbove) + kDateLine;
}

// Apart from paint() so that the list can lay the glow beneath the card, and skip it when there is
// no blur.
void KanbanCard::paintGlow(QPainter& painter, const QRect& frame, const Look& look) {
    theme::paintGlow(painter, QRectF(frame), kRadius, look.glow, look.glowBlur);
}

// `frame` has to be as wide as the card was built for and height() tall, since nothing is measured
// again here. The opacity stays as the caller set it, which is how the list dims a dragged card.
void KanbanCard::paint(QPainter& painter, const QRect& frame, const Look& look) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side: the 1 px pen then covers whole pixels and stays inside the
    // frame.
    const QRectF outline = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette::at(palette::slate800, 60));
    painter.setPen(QPen(look.border, kBorder));
    painter.drawRoundedRect(outline, kRadius, kRadius);

    const int left = frame.left() + kBorder + kPadding;
    const int right = frame.right() - kBorder - kPadding;
    int y = frame.top() + kBorder + kPadding;
    paintRow(painter, QRect(left, y, right + 1 - left, kRowLine), *m_entry, palette::slate600,
             palette::slate200);
    y += kRowLine + kBelowRow;

    const int indented = left + kIndent;
    const int inner = right + 1 - indented;
    painter.setFont(excerptFont());
    painter.setPen(palette::slate400);
    for (const auto& line : m_excerpt) {
        painter.drawText(QRect(indented, y, inner, kExcerptLine), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += kExcerptLine;
    }
    if (!m_chips.empty()) {
        y += kChipsAbove;
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
            m_chips[i].paint(painter, QPoint(indented, y) + m_flow.positions[i]);
        }
        y += m_flow.height;
    }
    // The same condition as in the constructor's sum. Without text and chips the date follows the
    // title row directly, with kBelowRow between them.
    if (!m_excerpt.isEmpty() || !m_chips.empty()) {
        y += kDateAbove;
    }
    painter.drawPixmap(indented, y + (kDateLine - kClockIcon) / 2,
                       theme::icon(QStringLiteral("clock"), palette::slate500, kClockIcon, 2.0,
                                   painter.device()->devicePixelRatioF()));
    painter.setFont(dateFont());
    painter.setPen(palette::slate500);
    painter.drawText(QRect(indented + kClockIcon + kClockGap, y, inner, kDateLine),
                     Qt::AlignLeft | Qt::AlignVCenter, m_date);
    painter.restore();
}

void KanbanCard::paintCopy(QPainter& painter, const QRect& frame, const state::Entry& entry) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette::slate700);
    painter.setPen(QPen(palette::cardBorder, kBorder));
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const int left = frame.left() + kBorder + kPadding;
    paintRow(painter,
             QRect(left, frame.top() + kBorder + kPadding, frame.width() - 2 * (kBorder + kPadding),
                   kRowLine),
             entry, palette::slate400, palette::white);
    painter.restore();
}

} // namespace quillary::ui

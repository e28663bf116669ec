#include "ui/views/EntryCard.h"

#include "state/Dates.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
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
constexpr int kExcerptLength = 150;

QFont titleFont() {
    return theme::font(theme::Family::Sans, 14, 600);
}
QFont excerptFont() {
    return theme::font(theme::Family::Sans, 12);
}
QFont dateFont() {
    return theme::font(theme::Family::Sans, 10);
}

} // namespace

QStringList wrapLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString EntryCard::excerptOf(const std::string& plain, int length) {
    // n UTF-16 units never take more than 4n bytes of UTF-8: convert no more than that.
    std::size_t bytes = std::min<std::size_t>(plain.size(), 4 * static_cast<std::size_t>(length));
    while (bytes < plain.size() && (static_cast<unsigned char>(plain[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    QString excerpt = QString::fromUtf8(plain.data(), static_cast<qsizetype>(bytes)).left(length);
    if (!excerpt.isEmpty() && excerpt.back().isHighSurrogate()) {
        excerpt.chop(1);
    }
    return excerpt.simplified();
}

QString EntryCard::dateOf(std::string_view createdAt) {
    const auto millis = state::parseTimestamp(createdAt);
    if (!millis) {
        return QString::fromUtf8(createdAt.data(), static_cast<qsizetype>(createdAt.size()));
    }
    return QString::fromStdString(state::formatLocalDate(*millis, state::DateStyle::ShortWithYear));
}

EntryCard::EntryCard(state::EntryPtr entry, int width)
    : m_entry(std::move(entry))
    , m_width(width) {
    const int inner = width - 2 * (kBorder + kPadding);
    m_title = wrapLines(displayTitle(*m_entry).simplified(), titleFont(), inner - kPinRoom, 2);
    m_excerpt = wrapLines(excerptOf(m_entry->plainText(), kExcerptLength), excerptFont(), inner, 3);
    m_chips.reserve(m_entry->tags.size());
    for (const auto& tag : m_entry->tags) {
        m_chips.emplace_back(tag, kCardChip);
    }
    m_flow = flowChips(m_chips, inner, kChipGap);
    m_date = dateOf(m_entry->createdAt);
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
    const QRectF outline = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette::at(palette::slate800, 60));
    painter.setPen(QPen(look.border, kBorder));
    painter.drawRoundedRect(outline, kRadius, kRadius);

    const qreal dpr = painter.device()->devicePixelRatioF();
    if (m_entry->pinned) {
        painter.drawPixmap(
            frame.right() + 1 - kPinInset - kPinIcon, frame.top() + kPinInset,
            theme::icon(QStringLiteral("pin"), palette::amber400, kPinIcon, 2.0, dpr));
    }
    const int left = frame.left() + kBorder + kPadding;
    const int inner = m_width - 2 * (kBorder + kPadding);
    int y = frame.top() + kBorder + kPadding;

    painter.setFont(titleFont());
    painter.setPen(palette::slate200);
    for (const auto& line : m_title) {
        painter.drawText(QRect(left, y, inner - kPinRoom, kTitleLine),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += kTitleLine;
    }
    y += kTitleGap;
    painter.setFont(excerptFont());
    painter.setPen(palette::slate400);
    for (const auto& line : m_excerpt) {
        painter.drawText(QRect(left, y, inner, kExcerptLine), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += kExcerptLine;
    }
    y += kExcerptGap;
    if (!m_chips.empty()) {
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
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

/*
 * Measures a tag's chip once, when it is built, and later paints it at a position the caller
 * gives. The constructor and paint add up the same paddings, border, icon and gap, so a change to
 * one must be matched in the other or the text will no longer fit its frame. flowChips uses only
 * the measured sizes to place chips in rows, with positions counted from (0, 0).
 */
#include "ui/widgets/TagChip.h"

#include "state/Reference.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillary::ui {

namespace {

} // namespace

QFont TagChip::font() const {
    return theme::font(theme::Family::Sans, m_look.textSize, 500);
}

// The look is kept by reference, so it must outlive the chip, as the constants in the header do.
TagChip::TagChip(std::string_view tag, const TagChipLook& look)
    : m_look(look)
    , m_label(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())))
    , m_colour(QString::fromLatin1(state::tagColor(tag).data(),
                                   static_cast<qsizetype>(state::tagColor(tag).size()))) {
    if (look.withHash) {
        m_label.prepend(QLatin1Char('#'));
    }
    const QFontMetrics metrics(font());
    // One pixel for each side. With kCardChip the width is 12 + 2 + 8 + 4 = 26 plus the text, and
    // the height 15 + 4 + 2 = 21.
    const int border = look.bordered ? 2 : 0;
    int width = 2 * look.paddingX + border + metrics.horizontalAdvance(m_label);
    if (look.withIcon) {
        width += look.iconSize + look.iconGap;
    }
    m_size = QSize(width, look.lineHeight + 2 * look.paddingY + border);
}

void TagChip::paint(QPainter& painter, QPoint topLeft) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
    // pixels inside the chip. Without a border the fill takes the full size instead.
    const QRectF frame = QRectF(QRect(topLeft, m_size)).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QColor fill = m_colour;
    fill.setAlpha(0x15);
    QColor border = m_colour;
    border.setAlpha(0x30);
    painter.setBrush(fill);
    if (m_look.bordered) {
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(frame, radius, radius);
    } else {
        painter.setPen(Qt::NoPen);
        const QRectF solid(QRect(topLeft, m_size));
        painter.drawRoundedRect(solid, solid.height() / 2, solid.height() / 2);
    }
    const int inset = m_look.bordered ? 1 : 0;
    int x = topLeft.x() + inset + m_look.paddingX;
    const int top = topLeft.y() + inset + m_look.paddingY;
    if (m_look.withIcon) {
        painter.drawPixmap(x, top + (m_look.lineHeight - m_look.iconSize) / 2,
                           theme::icon(QStringLiteral("tag"), m_colour, m_look.iconSize, 2.0,
                                       painter.device()->devicePixelRatioF()));
        x += m_look.iconSize + m_look.iconGap;
    }
    painter.setFont(font());
    painter.setPen(m_colour);
    // The rectangle reaches past the chip's right edge, which does no harm because the text is
    // left-aligned and its width was measured beforehand.
    painter.drawText(QRect(x, top, m_size.width(), m_look.lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, m_label);
    painter.restore();
}

ChipFlow flowChips(const std::vector<TagChip>& chips, int width, int gap) {
    ChipFlow flow;
    flow.positions.reserve(chips.size());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const auto& chip : chips) {
        // The x > 0 test lets a chip wider than the row stand alone without leaving an empty row
        // above it. With width 100 and gap 6, chips 40 and 50 wide start at 0 and 46; a third, 30
        // wide, would start at 102 and wraps.
        if (x > 0 && x + chip.size().width() > width) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        flow.positions.emplace_back(x, y);
        x += chip.size().width() + gap;
        rowHeight = std::max(rowHeight, chip.size().height());
    }
    flow.height = chips.empty() ? 0 : y + rowHeight;
    return flow;
}

} // namespace quillary::ui

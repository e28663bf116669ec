#include "ui/widgets/TagChip.h"

#include "state/Reference.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillary::ui {

namespace {

constexpr int kTextSize = 10;
constexpr int kLineHeight = 15; // 10 px text keeps the surrounding 1.5
constexpr int kPaddingY = 2;
constexpr int kIconSize = 8;
constexpr int kIconGap = 4;

} // namespace

QFont TagChip::font() {
    return theme::font(theme::Family::Sans, kTextSize, 500);
}

TagChip::TagChip(std::string_view tag, const TagChipLook& look)
    : m_look(look)
    , m_label(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())))
    , m_colour(QString::fromLatin1(state::tagColor(tag).data(),
                                   static_cast<qsizetype>(state::tagColor(tag).size()))) {
    if (look.withHash) {
        m_label.prepend(QLatin1Char('#'));
    }
    const QFontMetrics metrics(font());
    int width = 2 * look.paddingX + 2 + metrics.horizontalAdvance(m_label);
    if (look.withIcon) {
        width += kIconSize + kIconGap;
    }
    m_size = QSize(width, kLineHeight + 2 * kPaddingY + 2);
}

void TagChip::paint(QPainter& painter, QPoint topLeft) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(QRect(topLeft, m_size)).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QColor fill = m_colour;
    fill.setAlpha(0x15);
    QColor border = m_colour;
    border.setAlpha(0x30);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(frame, radius, radius);
    int x = topLeft.x() + 1 + m_look.paddingX;
    const int top = topLeft.y() + 1 + kPaddingY;
    if (m_look.withIcon) {
        painter.drawPixmap(x, top + (kLineHeight - kIconSize) / 2,
                           theme::icon(QStringLiteral("tag"), m_colour, kIconSize, 2.0,
                                       painter.device()->devicePixelRatioF()));
        x += kIconSize + kIconGap;
    }
    painter.setFont(font());
    painter.setPen(m_colour);
    painter.drawText(QRect(x, top, m_size.width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_label);
    painter.restore();
}

ChipFlow flowChips(const std::vector<TagChip>& chips, int width, int gap) {
    ChipFlow flow;
    flow.positions.reserve(chips.size());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const auto& chip : chips) {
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

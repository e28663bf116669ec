/*
 * Paints an icon, a title and a hint as one vertically centred stack, working out its height from
 * the parts present. The texts are fixed at construction and also given to assistive technology,
 * which cannot read painted text.
 */
#include "ui/widgets/EmptyState.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

#include <QPainter>

namespace quillary::ui {

namespace {

constexpr int kCircle = 80;
constexpr int kIcon = 32;
constexpr int kTitleGap = 16;
constexpr int kTitleLine = 28; // 18 px text
constexpr int kHintGap = 4;
constexpr int kHintLine = 20; // 14 px text

} // namespace

EmptyState::EmptyState(QString iconName, QString title, QString hint, QWidget* parent)
    : QWidget(parent)
    , m_icon(std::move(iconName))
    , m_title(std::move(title))
    , m_hint(std::move(hint)) {
    setAccessibleName(m_title);
    setAccessibleDescription(m_hint);
}

void EmptyState::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without an icon or a hint, what is left stays centred.
    const int iconPart = m_icon.isEmpty() ? 0 : kCircle + kTitleGap;
    const int hintPart = m_hint.isEmpty() ? 0 : kHintGap + kHintLine;
    // At a height of 300 with all parts the stack is 96 + 28 + 24 = 148, so it starts at 76, the
    // title at 172 and the hint at 204. With the title alone it starts at 136.
    int y = (height() - (iconPart + kTitleLine + hintPart)) / 2;
    if (!m_icon.isEmpty()) {
        // One pixel smaller than kCircle and shifted by half a pixel, so the outline with its 1 px
        // pen fills exactly 80 pixels.
        const QRectF circle((width() - kCircle) / 2.0 + 0.5, y + 0.5, kCircle - 1, kCircle - 1);
        p.setPen(QPen(palette::slate700, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        p.drawPixmap((width() - kIcon) / 2, y + (kCircle - kIcon) / 2,
                     theme::icon(m_icon, palette::slate600, kIcon, 2.0, devicePixelRatioF()));
        y += iconPart;
    }
    p.setFont(theme::font(theme::Family::Sans, 18));
    p.setPen(palette::slate500);
    p.drawText(QRect(0, y, width(), kTitleLine), Qt::AlignCenter, m_title);
    if (!m_hint.isEmpty()) {
        y += kTitleLine + kHintGap;
        p.setFont(theme::font(theme::Family::Sans, 14));
        p.setPen(palette::slate600);
        p.drawText(QRect(0, y, width(), kHintLine), Qt::AlignCenter, m_hint);
    }
}

} // namespace quillary::ui

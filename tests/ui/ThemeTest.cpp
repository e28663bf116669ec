/*
 * Checks the theme by what comes out of it: resolved fonts, pixels read back from images, size
 * hints and the colours of styles. Hover behaviour is driven by sending enter and leave events
 * straight to a widget, then letting the event loop run until the animation reaches its end value.
 * The tests share no fixture; each makes the widgets and images it needs.
 */
#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui::theme {
namespace {

TEST(ThemeTest, BothFamiliesTravelInsideTheProgram) {
    loadFonts();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Inter")));
    EXPECT_TRUE(families.contains(QStringLiteral("JetBrains Mono")));
    // QFontInfo reports the font Qt really resolved, so a silent substitution by another family
    // fails here, though the requested QFont would still carry the right name.
    EXPECT_EQ(QFontInfo(font(Family::Mono, 20)).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(QFontInfo(font(Family::Sans, 14, 600)).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(font(Family::Sans, 14, 600)).pixelSize(), 14);
}

TEST(ThemeTest, EveryIconDrawsInTheColourAskedFor) {
    const QStringList names = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    // A missing resource folder lists no names, and the loop would then pass without checking one.
    ASSERT_GT(names.size(), 50);
    for (QString name : names) {
        name.chop(4);
        const QImage image = icon(name, palette::amber400, 24).toImage();
        int inked = 0;
        bool tinted = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only fully opaque pixels are judged, since antialiased edges may round to a
                // slightly different colour. The count matters too: a blank image would leave
                // tinted true.
                if (c.alpha() == 255) {
                    ++inked;
                    tinted = tinted && c.rgb() == palette::amber400.rgb();
                }
            }
        }
        EXPECT_GT(inked, 5) << name.toStdString();
        EXPECT_TRUE(tinted) << name.toStdString();
    }
}

TEST(ThemeTest, ButtonsKeepTheirMetricsAndEaseIntoTheirHoverLook) {
    Button plain(&ghostButton(), QString(), QStringLiteral("Архив"));
    Button withIcon(&ghostButton(), QStringLiteral("archive"), QStringLiteral("Архив"));
    EXPECT_EQ(plain.font().pixelSize(), 11);
    // Style and label are the same, so the label's width cancels out and the 18 pixels left are
    // what the icon adds.
    EXPECT_EQ(withIcon.sizeHint().width() - plain.sizeHint().width(), 12 + 6);
    EXPECT_EQ(plain.sizeHint().height(), std::max(12, plain.fontMetrics().height()) + 12);

    withIcon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&withIcon));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&withIcon, &enter);
    EXPECT_LT(withIcon.hoverProgress(), 1.0); // eases in rather than jumping
    EXPECT_TRUE(QTest::qWaitFor([&] { return withIcon.hoverProgress() == 1.0; }, 5000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&withIcon, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return withIcon.hoverProgress() == 0.0; }, 5000));
}

TEST(ThemeTest, NamedStylesHaveTheirColours) {
    EXPECT_EQ(primaryButton().fill, QColor(0x06, 0xb6, 0xd4));
    EXPECT_TRUE(primaryButton().bold);
    // HexArgb puts alpha first: #14ef4444 is the colour ef4444 at alpha 0x14, 20 of 255 or about 8
    // percent.
    EXPECT_EQ(redButton().fill.name(QColor::HexArgb), QStringLiteral("#14ef4444"));
    EXPECT_EQ(redButton().border.name(QColor::HexArgb), QStringLiteral("#4def4444"));
    EXPECT_EQ(redButton().overFill.name(QColor::HexArgb), QStringLiteral("#26ef4444"));
    EXPECT_EQ(ghostButton().border.name(QColor::HexArgb), QStringLiteral("#5902f7ff"));
    EXPECT_EQ(ghostButton().overFill.name(QColor::HexArgb), QStringLiteral("#80151c2c"));
    // Halfway between a colour and transparent is the same colour at half strength.
    const QColor half = blend(QColor(0x06, 0xb6, 0xd4), Qt::transparent, 0.5);
    // Qt::transparent is black with no alpha, so mixing each channel plainly would darken the
    // colour, b6 to 5b. rgb() leaves alpha out, which is why it is compared separately.
    EXPECT_EQ(half.rgb(), QColor(0x06, 0xb6, 0xd4).rgb());
    EXPECT_NEAR(half.alphaF(), 0.5, 0.01);
}

TEST(ThemeTest, TheGridStaysOnItsOwnStepsFromTheElementsCornerInTheColourItsLinesMake) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintBackground(painter, image.rect(), QPoint(0, 0));
    painter.end();
    // Drawn opaque, the lines are the colour a translucent line makes over the background.
    QImage translucent(1, 1, QImage::Format_ARGB32);
    translucent.fill(palette::slate900);
    QPainter over(&translucent);
    over.fillRect(translucent.rect(), palette::withAlpha(palette::accent, 0x06));
    over.end();
    // Row 10 lies between the horizontal lines, so these pixels test vertical lines alone: x 48
    // and 96 are on one, x 50 is not. The pixel at (10, 48) does the reverse.
    const QRgb line = image.pixel(48, 10);
    EXPECT_EQ(line, translucent.pixel(0, 0));
    EXPECT_NE(line, palette::slate900.rgb());
    EXPECT_EQ(image.pixel(96, 10), line);
    EXPECT_EQ(image.pixel(50, 10), palette::slate900.rgb());
    EXPECT_EQ(image.pixel(10, 48), line);
    // Two lines cross here. Translucent lines drawn one over the other would make a stronger
    // colour at the crossing; opaque ones do not.
    EXPECT_EQ(image.pixel(0, 0), line);
}

TEST(ThemeTest, CardsGlowUnderThePointerAndOnlyTheGlowStylePulses) {
    for (const bool glowStyle : {true, false}) {
        QWidget card;
        // Declared after the card, the look is destroyed before it.
        CardLook look(&card, glowStyle ? cardHoverGlow() : kanbanCard());
        card.show();
        EXPECT_EQ(look.glow().alpha(), 0);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&card, &enter);
        // Pulsing starts with the enter event itself, while hover() still has to ease to 1.0. On
        // leave it likewise stops at once, before the hover look has faded.
        EXPECT_EQ(look.pulsing(), glowStyle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return look.hover() == 1.0; }, 5000));
        EXPECT_GT(look.glow().alpha(), 0);
        EXPECT_EQ(look.border(), glowStyle ? cardHoverGlow().overBorder : kanbanCard().overBorder);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, &leave);
        EXPECT_FALSE(look.pulsing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return look.hover() == 0.0; }, 5000));
    }
}

} // namespace
} // namespace quillary::ui::theme

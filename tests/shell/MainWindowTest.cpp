#include "shell/MainWindow.h"

#include "shell/AppIdentity.h"
#include "ui/frame/LoadingScreen.h"
#include "ui/theme/Palette.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::shell {
namespace {

TEST(MainWindowTest, OpensFramelessCentredAtItsFixedSize) {
    MainWindow window;
    window.setContent(new ui::LoadingScreen);
    window.centreOnScreen();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Квиллари"));
    EXPECT_EQ(window.size(), QSize(1400, 1000));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.acceptDrops());
    EXPECT_FALSE(window.isMaximized());
    // No compositor here: no shadow, and the interface fills the whole window.
    EXPECT_EQ(window.face(), window.rect());
    EXPECT_EQ(window.content()->geometry(), window.rect());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window.geometry().center() - available.center()).manhattanLength(), 1);
}

TEST(MainWindowTest, AShadowLiesAroundTheFaceWhereTheWindowCanBeTranslucent) {
    MainWindow window(true);
    window.setContent(new ui::LoadingScreen);
    window.setFaceMinimumSize(QSize(500, 300));
    window.centreOnScreen();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QRect face = window.face();
    EXPECT_EQ(face.size(), QSize(1400, 1000));
    EXPECT_EQ(window.content()->geometry(), face);
    EXPECT_EQ(window.rect().center(), face.center());
    EXPECT_EQ(window.minimumSize(), QSize(500, 300).grownBy(window.shadowMargins()));
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(face.topLeft()), ui::palette::slate900);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // The shadow falls below the face: black, fading outwards.
    const QColor under = image.pixelColor(face.center().x(), face.bottom() + 3);
    const QColor further = image.pixelColor(face.center().x(), face.bottom() + 12);
    EXPECT_EQ(under.rgb() & 0xffffff, 0u);
    EXPECT_GT(under.alpha(), further.alpha());
    EXPECT_GT(further.alpha(), 0);
}

TEST(MainWindowTest, LoadingScreenPaintsItsPulsingLine) {
    MainWindow window;
    auto* loading = new ui::LoadingScreen;
    window.setContent(loading);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(loading->accessibleName(), QString::fromUtf8("Загрузка базы данных..."));

    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), ui::palette::slate900);
    // The line sits in the middle: some pixel there is cyan, nothing at the edges is.
    bool cyanInMiddle = false;
    for (int x = 500; x < 900 && !cyanInMiddle; ++x) {
        const QColor c = image.pixelColor(x, 500);
        cyanInMiddle = c.blue() > 100 && c.green() > 80 && c.red() < 60;
    }
    EXPECT_TRUE(cyanInMiddle);

    QTest::qWait(600); // a quarter of the cycle in, the line has dimmed
    EXPECT_LT(loading->textOpacity(), 0.95);
    EXPECT_GE(loading->textOpacity(), 0.5);
}

// Desktops match the window with its launcher by the application id; assistive technologies
// name the application as people know it, even when they asked before it was named.
TEST(ApplicationIdentityTest, TheIdIsForDesktopsAndTheNameForPeople) {
    QAccessibleInterface* before = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(before, nullptr);
    setApplicationIdentity();
    EXPECT_EQ(QGuiApplication::applicationName(), QStringLiteral("com.quillary.app"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.quillary.app"));
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->role(), QAccessible::Application);
    EXPECT_EQ(application->text(QAccessible::Name), QStringLiteral("Квиллари"));
    // Set again (as a second window's start would), the name stays.
    setApplicationIdentity();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qApp)->text(QAccessible::Name),
              QStringLiteral("Квиллари"));
}

} // namespace
} // namespace quillary::shell

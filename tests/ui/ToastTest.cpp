#include "ui/frame/Toast.h"

#include <QAbstractButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

TEST(ToastTest, ANewToastReplacesTheOldAndGetsItsOwnFourSeconds) {
    QWidget window;
    window.resize(1400, 1000);
    Toast toast(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    toast.showMessage(QStringLiteral("Запись создана"));
    QTest::qWait(300);
    toast.showMessage(QStringLiteral("Тег уже существует"), QStringLiteral("warn"));
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.message(), QStringLiteral("Тег уже существует"));
    EXPECT_EQ(toast.type(), QStringLiteral("warn"));
    EXPECT_EQ(toast.accessibleName(), toast.message());
    EXPECT_GT(toast.remainingMs(), 3750); // counted from its own start, not the first one's
    QTest::qWait(400);                    // the entry animation is over
    EXPECT_EQ(toast.geometry().right(), 1400 - 24 - 1);
    EXPECT_EQ(toast.geometry().bottom(), 1000 - 24 - 1);

    toast.closeButton()->click();
    EXPECT_FALSE(toast.isVisible());
    EXPECT_EQ(toast.remainingMs(), 0);
}

// A long message wraps inside 400 px and the toast stays 24 px inside the window's edges, even
// in a narrow window; it enters from a little smaller, and its shadow lies beneath it without
// taking the pointer.
TEST(ToastTest, ALongMessageWrapsInsideTheWindow) {
    const QString message =
        QString(QStringLiteral("Длинное сообщение о том, что случилось. ")).repeated(8);
    ASSERT_GE(message.size(), 300);
    for (const int windowWidth : {1400, 360}) {
        QWidget window;
        window.resize(windowWidth, 700);
        Toast toast(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        toast.showMessage(message, QStringLiteral("error"));
        EXPECT_LT(toast.scale(), 0.98);
        QTest::qWait(400);
        EXPECT_DOUBLE_EQ(toast.scale(), 1.0);
        const QRect box = toast.geometry();
        EXPECT_LE(box.width(), std::min(400, windowWidth - 48)) << windowWidth;
        EXPECT_GE(box.left(), 24) << windowWidth;
        EXPECT_EQ(box.right(), windowWidth - 24 - 1);
        EXPECT_EQ(box.bottom(), 700 - 24 - 1);
        EXPECT_GT(box.height(), 3 * toast.fontMetrics().height()) << "wrapped onto several lines";
        EXPECT_TRUE(toast.shadow()->isVisible());
        EXPECT_TRUE(toast.shadow()->geometry().contains(box));
        EXPECT_EQ(window.childAt(box.center()), &toast);
        const QPoint beside = box.topLeft() - QPoint(4, 4);
        EXPECT_NE(window.childAt(beside), toast.shadow()) << "the shadow takes no clicks";
        toast.closeButton()->click();
        EXPECT_FALSE(toast.shadow()->isVisible());
    }
}

TEST(ToastTest, UnknownTypesShowAsInfo) {
    QWidget window;
    Toast toast(&window);
    toast.showMessage(QStringLiteral("x"), QStringLiteral("fatal"));
    EXPECT_EQ(toast.type(), QStringLiteral("info"));
}

} // namespace
} // namespace quillary::ui

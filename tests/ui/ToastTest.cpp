#include "ui/Toast.h"

#include <QAbstractButton>
#include <QTest>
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

TEST(ToastTest, UnknownTypesShowAsInfo) {
    QWidget window;
    Toast toast(&window);
    toast.showMessage(QStringLiteral("x"), QStringLiteral("fatal"));
    EXPECT_EQ(toast.type(), QStringLiteral("info"));
}

} // namespace
} // namespace quillary::ui

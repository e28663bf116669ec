#include "shell/WindowChrome.h"
#include "state/Store.h"
#include "ui/Header.h"
#include "ui/HeaderParts.h"
#include "ui/RootLayout.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::shell {
namespace {

// The platform cannot be made to fail on demand, so these window operations follow a script
// and record what was asked of them.
struct ScriptedOps final : WindowOps {
    bool maximized = false;
    bool failQuery = false;
    QString failWith; // every other operation fails with this when set
    QStringList calls;

    bool answer(const char* name, QString& error) {
        calls << QString::fromLatin1(name);
        error = failWith;
        return failWith.isEmpty();
    }
    bool minimize(QString& e) override { return answer("minimize", e); }
    bool isMaximized(bool& m, QString& e) override {
        calls << QStringLiteral("isMaximized");
        m = maximized;
        e = QStringLiteral("query failed");
        return !failQuery;
    }
    bool maximize(QString& e) override {
        const bool ok = answer("maximize", e);
        maximized = maximized || ok;
        return ok;
    }
    bool unmaximize(QString& e) override {
        const bool ok = answer("unmaximize", e);
        maximized = maximized && !ok;
        return ok;
    }
    bool close(QString& e) override { return answer("close", e); }
    bool startDragging(QString& e) override { return answer("startDragging", e); }
};

TEST(WindowControlsTest, MaximiseAsksTheWindowThenActsAndTheFlagFollows) {
    ScriptedOps ops;
    QStringList log;
    WindowControls controls(ops, [&](const QString& line) { log << line; });
    controls.show();
    EXPECT_EQ(controls.maximizeButton()->toolTip(), QStringLiteral("На весь экран"));

    controls.maximizeButton()->click();
    EXPECT_EQ(ops.calls.mid(ops.calls.size() - 2),
              (QStringList{QStringLiteral("isMaximized"), QStringLiteral("maximize")}));
    EXPECT_TRUE(controls.maximizedFlag());
    EXPECT_EQ(controls.maximizeButton()->toolTip(), QStringLiteral("Развернуть"));
    EXPECT_EQ(controls.maximizeButton()->accessibleName(), QStringLiteral("Развернуть"));

    controls.maximizeButton()->click();
    EXPECT_EQ(ops.calls.last(), QStringLiteral("unmaximize"));
    EXPECT_FALSE(controls.maximizedFlag());

    // Restored by other means: the next resize brings the flag in line.
    ops.maximized = true;
    controls.onResized();
    EXPECT_TRUE(controls.maximizedFlag());

    ops.failWith = QStringLiteral("boom");
    controls.maximizeButton()->click();
    EXPECT_TRUE(controls.maximizedFlag()); // as it was before the click
    controls.minimizeButton()->click();
    controls.closeButton()->click();
    QTest::mousePress(controls.dragHandle(), Qt::LeftButton);
    QTest::mouseRelease(controls.dragHandle(), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{QStringLiteral("Maximize failed: boom"),
                                QStringLiteral("Minimize failed: boom"),
                                QStringLiteral("Close failed: boom"),
                                QStringLiteral("Drag failed: boom")}));
    // Other buttons on the handle do nothing.
    const auto calls = ops.calls.size();
    QTest::mousePress(controls.dragHandle(), Qt::RightButton);
    EXPECT_EQ(ops.calls.size(), calls);
}

TEST(WindowControlsTest, AFailedFirstQueryLeavesTheFlagClearAndIsNotLogged) {
    ScriptedOps ops;
    ops.maximized = true;
    ops.failQuery = true;
    QStringList log;
    WindowControls controls(ops, [&](const QString& line) { log << line; });
    controls.show();
    EXPECT_FALSE(controls.maximizedFlag());
    EXPECT_TRUE(log.isEmpty());
}

TEST(HeaderClockTest, ShowsTheTimeAndTheDateLine) {
    HeaderClock clock;
    clock.show();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(clock.timeText())
                    .hasMatch())
        << clock.timeText().toStdString();
    // CLDR puts a narrow no-break space before "г.".
    EXPECT_TRUE(clock.dateText().endsWith(QString::fromUtf8("\u202Fг.")))
        << clock.dateText().toStdString();
    EXPECT_TRUE(clock.dateText().contains(QStringLiteral(", ")));
}

TEST(DragAreaTest, OnlyPrimaryPressesOnEmptyStretchesMoveTheWindow) {
    state::AppProvider store;
    ui::RootLayout root(store);
    ScriptedOps ops;
    DragArea* drag = nullptr;
    root.setHeaderReady([&](ui::Header* header) {
        drag = new DragArea(header, ops);
        for (QWidget* zone : header->noDragZones()) {
            drag->addNoDragZone(zone);
        }
        drag->addDragSurface(header->sortList()->layer());
    });
    store.dispatch(state::actions::SetLoading{false});
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ui::Header* header = root.header();
    const auto moves = [&] { return ops.calls.count(QStringLiteral("startDragging")); };

    // An empty stretch of the tag row, right of the adder.
    const QPoint empty(700, header->height() - 12);
    ASSERT_EQ(qobject_cast<QAbstractButton*>(header->childAt(empty)), nullptr);
    QTest::mousePress(header, Qt::LeftButton, {}, empty);
    EXPECT_EQ(moves(), 1);
    QTest::mousePress(header, Qt::RightButton, {}, empty);
    EXPECT_EQ(moves(), 1);
    QTest::mouseDClick(header, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(root.window()->isMaximized());

    // The search box takes its own presses.
    const int before = moves();
    QTest::mousePress(header->searchBox(), Qt::LeftButton);
    EXPECT_EQ(moves(), before);

    // The sort list's click-catcher closes the list and moves the window.
    header->button(QStringLiteral("Сначала новые"))->click();
    ASSERT_TRUE(header->sortList()->isOpen());
    QTest::mouseClick(header->sortList()->layer(), Qt::LeftButton, {}, QPoint(700, 700));
    EXPECT_EQ(moves(), before + 1);
    EXPECT_FALSE(header->sortList()->isOpen());
}

} // namespace
} // namespace quillary::shell

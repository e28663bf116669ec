/*
 * Drives the window buttons, the header clock and the drag area, and checks what they ask of the
 * window through ScriptedOps, which records each request by name and can be told to fail. The
 * control tests build WindowControls alone over such a script, so no real window state is
 * involved. The drag and sizing tests go through MountedWindow, which assembles the interface, the
 * main window and the chrome, and gets its header from a callback. Those tests therefore check
 * that the header is there before they use it.
 */
#include "ScriptedOps.h"
#include "shell/MainWindow.h"
#include "shell/WindowChrome.h"
#include "state/Store.h"
#include "ui/frame/Header.h"
#include "ui/frame/HeaderParts.h"
#include "ui/frame/RootLayout.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace quillary::shell {
namespace {

TEST(WindowControlsTest, MaximiseAsksTheWindowThenActsAndTheFlagFollows) {
    ScriptedOps ops;
    QStringList log;
    // The callback holds `log` by reference, so `log` is declared first and outlives the controls.
    WindowControls controls(ops, [&](const QString& line) { log << line; });
    controls.show();
    EXPECT_EQ(controls.maximizeButton()->toolTip(), QStringLiteral("На весь экран"));

    controls.maximizeButton()->click();
    // Only the last two calls are compared, so queries made before the click don't matter. Their
    // order shows that the state is asked for first and acted on second.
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
    // Changing the script's field sends no resize event, so the handler is called by hand.
    controls.onResized();
    EXPECT_TRUE(controls.maximizedFlag());

    // From here on the actions fail. The flag is true at this point, so the next click is one that
    // would restore the window, yet its failure is logged under the same "Maximize" wording.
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
    QTest::mouseClick(controls.dragHandle(), Qt::RightButton);
    EXPECT_EQ(ops.calls.size(), calls);
}

TEST(WindowControlsTest, AFailedFirstQueryLeavesTheFlagClearAndIsNotLogged) {
    ScriptedOps ops;
    // The window really is maximised here, so a clear flag can only come from the failed query.
    ops.maximized = true;
    ops.failQuery = true;
    QStringList log;
    WindowControls controls(ops, [&](const QString& line) { log << line; });
    controls.show();
    EXPECT_FALSE(controls.maximizedFlag());
    EXPECT_TRUE(log.isEmpty());
}

TEST(WindowControlsTest, TheHoverLookEasesInAndOut) {
    ScriptedOps ops;
    WindowControls controls(ops, [](const QString&) {});
    controls.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controls));
    QAbstractButton* close = controls.closeButton();
    auto* ease = close->findChild<ui::theme::HoverEase*>();
    ASSERT_NE(ease, nullptr);
    EXPECT_EQ(ease->animation()->duration(), 150);
    EXPECT_EQ(ease->animation()->easingCurve(), ui::theme::transitionEasing());
    // A spot of the fill clear of the icon, over nothing.
    const auto fill = [&] {
        // Painting the children without the window background onto a transparent image leaves the
        // button's own fill as the only source of alpha: 0 means no fill, 255 a solid one.
        QImage image(close->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        close->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(3, close->height() / 2);
    };
    EXPECT_EQ(fill().alpha(), 0);

    // In from elsewhere on the screen, across the neighbouring control.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    QTest::mouseMove(controls.minimizeButton());
    QTest::mouseMove(close);
    EXPECT_TRUE(ease->isOver());
    // Waits for the end value instead of a fixed 150 ms, so a slow machine doesn't fail the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ease->progress() == 1.0; }, 5000));
    EXPECT_EQ(fill(), ui::palette::red500);

    // Half-way back the fill is part-way between the two looks.
    QTest::mouseMove(controls.minimizeButton());
    EXPECT_FALSE(ease->isOver());
    // Paused, the animation can't run on between the checks. 75 of 150 ms is half the time but,
    // with an easing curve, not necessarily half the progress, so only the bounds are checked.
    ease->animation()->pause();
    ease->animation()->setCurrentTime(75);
    EXPECT_GT(ease->progress(), 0.0);
    EXPECT_LT(ease->progress(), 1.0);
    EXPECT_GT(fill().alpha(), 0);
    EXPECT_LT(fill().alpha(), 255);
    // The way back also counts time upwards: 150 is its end, where the fill is gone.
    ease->animation()->setCurrentTime(150);
    EXPECT_EQ(fill().alpha(), 0);

    // Keyboard focus lights a control as the pointer does.
    auto* minimizeEase = controls.minimizeButton()->findChild<ui::theme::HoverEase*>();
    // The pointer leaves the button first, so that the look checked below can come from focus
    // alone.
    QTest::mouseMove(&controls, QPoint(0, 0));
    ASSERT_FALSE(minimizeEase->isOver());
    // A widget gets its focus event only in an active window, hence the wait before setting focus.
    controls.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controls));
    controls.minimizeButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(minimizeEase->isOver());
}

TEST(HeaderClockTest, ShowsTheTimeAndTheDateLine) {
    HeaderClock clock;
    clock.show();
    // Anchored at both ends with two digits in each place: "09:05:00" matches, "9:05:00" does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(clock.timeText())
                    .hasMatch())
        << clock.timeText().toStdString();
    // CLDR puts a narrow no-break space before "г.".
    EXPECT_TRUE(clock.dateText().endsWith(QString::fromUtf8("\u202Fг.")))
        << clock.dateText().toStdString();
    EXPECT_TRUE(clock.dateText().contains(QStringLiteral(", ")));
}

// The window as the program builds it: the interface in the main window, the chrome mounted on
// its header.
struct MountedWindow {
    MountedWindow() {
        auto* root = new ui::RootLayout(store);
        // Registered before loading is switched off and the window shown, so the callback is in
        // place when the header gets built.
        root->setHeaderReady([this](ui::Header* built) {
            header = built;
            controls = mountChrome(*built, window, ops, [](const QString&) {});
        });
        window.setContent(root);
        store.dispatch(state::actions::SetLoading{false});
        window.show();
    }
    state::AppProvider store;
    ScriptedOps ops;
    // Declared after `store` and `ops`, so it is destroyed before them, while what it shows can
    // still refer to both. Passing false leaves out the translucent shadow, so no margins are
    // added to the sizes compared in the tests.
    MainWindow window{false};
    ui::Header* header = nullptr;
    WindowControls* controls = nullptr;
};

TEST(DragAreaTest, OnlyPrimaryPressesOnEmptyStretchesMoveTheWindow) {
    MountedWindow mounted;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mounted.window));
    ui::Header* header = mounted.header;
    ASSERT_NE(header, nullptr);
    const auto moves = [&] { return mounted.ops.calls.count(QStringLiteral("startDragging")); };

    // An empty stretch of the tag row, right of the adder.
    const QPoint empty(700, header->height() - 12);
    // Guards the chosen point: if a layout change put a button there, the clicks below would test
    // something else.
    ASSERT_EQ(qobject_cast<QAbstractButton*>(header->childAt(empty)), nullptr);
    QTest::mouseClick(header, Qt::LeftButton, {}, empty);
    EXPECT_EQ(moves(), 1);
    QTest::mouseClick(header, Qt::RightButton, {}, empty);
    EXPECT_EQ(moves(), 1);
    // A double click includes ordinary presses, which may count as moves. The total is therefore
    // not checked here but read afresh for the next steps.
    QTest::mouseDClick(header, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(mounted.window.isMaximized());

    // The search box and the clock take their own presses.
    const int before = moves();
    QTest::mouseClick(header->searchBox(), Qt::LeftButton);
    QTest::mouseClick(header->findChild<HeaderClock*>(), Qt::LeftButton);
    EXPECT_EQ(moves(), before);

    // The sort list's click-catcher closes the list and moves the window.
    header->button(QStringLiteral("Сначала новые"))->click();
    ASSERT_TRUE(header->sortList()->isOpen());
    QTest::mouseClick(header->sortList()->layer(), Qt::LeftButton, {}, QPoint(700, 700));
    // `before` still serves as the baseline, because the two clicks after it added nothing and
    // click() on the sort button sends no mouse press.
    EXPECT_EQ(moves(), before + 1);
    EXPECT_FALSE(header->sortList()->isOpen());
}

// Where `widget` lies in its window.
QRect placeIn(const QWidget* window, const QWidget* widget) {
    // mapTo() requires `window` to be an ancestor of `widget`.
    return QRect(widget->mapTo(window, QPoint()), widget->size());
}

TEST(MountedChromeTest, TheWindowShrinksNoFurtherThanTheHeaderFits) {
    MountedWindow mounted;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mounted.window));
    ASSERT_NE(mounted.header, nullptr);
    MainWindow& window = mounted.window;
    // Taken while there are no custom tags yet; the end of the test compares against this same
    // number.
    const int needed = mounted.header->minimumSizeHint().width();
    EXPECT_GT(needed, 600);
    EXPECT_LT(needed, MainWindow::kWidth);
    EXPECT_EQ(window.minimumWidth(), needed);
    EXPECT_GT(window.minimumHeight(), mounted.header->minimumSizeHint().height());

    // Smaller than the minimum both ways, so Qt holds the window at its minimum size. Processing
    // events lets the layout settle before positions are read.
    window.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), window.minimumSize());
    // Everything in the header is whole, inside the window, and clear of its neighbours.
    const QRect inWindow = window.rect();
    // The clock is not a button, so the search below would miss it.
    QList<QWidget*> pieces{mounted.header->findChild<HeaderClock*>()};
    for (QAbstractButton* button : mounted.header->findChildren<QAbstractButton*>()) {
        // Hidden buttons have no place to check, and those inside a line edit belong to that
        // field.
        if (button->isVisibleTo(mounted.header) && !qobject_cast<QLineEdit*>(button->parent())) {
            pieces << button;
        }
    }
    for (QWidget* piece : pieces) {
        const std::string name = piece->accessibleName().toStdString();
        EXPECT_GE(piece->width(), piece->sizeHint().width()) << name;
        EXPECT_TRUE(inWindow.contains(placeIn(&window, piece))) << name;
    }
    const QRect create = placeIn(&window, mounted.header->button(QStringLiteral("Создать")));
    // right() is the last column inside the rectangle, so a strictly smaller value means the two
    // don't overlap.
    EXPECT_LT(create.right(), placeIn(&window, mounted.header->findChild<HeaderClock*>()).left());

    // However many custom tags the user makes, the window may still be as narrow as before.
    for (int i = 0; i < 12; ++i) {
        mounted.store.dispatch(state::actions::AddCustomTag{"длинный-тег-" + std::to_string(i)});
    }
    // Lets pending layout requests run before the sizes are read.
    QTest::qWait(0);
    // Shows that the tags really did widen the header's own hint past the default window width;
    // without that, the unchanged minimum below would prove nothing.
    EXPECT_GT(mounted.header->minimumSizeHint().width(), MainWindow::kWidth);
    EXPECT_EQ(window.minimumWidth(), needed);
}

} // namespace
} // namespace quillary::shell

/*
 * Checks the entry viewer inside a real RootLayout on a real store. The fixture loads one entry
 * and selects it, so every test starts with the viewer open. A press on a viewer button changes
 * the stored entry, the toast or the layout's own state, and the tests read all three. Some
 * actions close the viewer, so it is fetched from root on each use.
 */
#include "ui/dialogs/EntryViewer.h"

#include "EntryFixtures.h"
#include "state/Dates.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Button.h"
#include "ui/widgets/ContentView.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;

// A viewer opened by the real root layout on one entry of a loaded store.
class EntryViewerTest : public ::testing::Test {
protected:
    EntryViewerTest()
        : root(store) {
        // Fixes the zone before anything is drawn, so the expected times do not depend on the
        // machine running the tests.
        state::setLocalTimeZone("Europe/Moscow");
        store.dispatch(SetLoading{false});
        store.dispatch(SetEntries{state::EntryList{entry({.id = "e1",
                                                          .title = "Заметка о сборке",
                                                          .content = "<p>Текст <b>записи</b></p>",
                                                          .tags = {"работа", "api"},
                                                          .createdAt = "2025-05-05T07:07:03.000Z",
                                                          .reminder = true})}});
        root.resize(1400, 1000);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
        // Selecting the entry is what opens the viewer, so it has to come after the entry is
        // loaded.
        root.onSelectEntry(*current());
    }
    // Reads the front of the list anew on each call, because an action replaces the record instead
    // of changing it. The list must not be empty, so this cannot be used once the entry is
    // permanently deleted.
    state::EntryPtr current() const { return store.state().entries->front(); }
    EntryViewer* viewer() { return root.viewer(); }
    // Checks the viewer first, since an earlier press may have closed it. A failed ASSERT leaves
    // only this helper.
    void press(const QString& label) {
        ASSERT_NE(viewer(), nullptr);
        QAbstractButton* button = viewer()->button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Returns the latest message whether or not the toast is still visible.
    QString toast() const { return root.toast()->message(); }

    state::AppProvider store;
    RootLayout root;
};

TEST_F(EntryViewerTest, ShowsTheEntry) {
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->titleLabel()->text(), QStringLiteral("Заметка о сборке"));
    EXPECT_FALSE(viewer()->pinMark()->isVisible());
    // The entry was created at 07:07:03 UTC and Moscow is three hours ahead, hence 10:07:03. The
    // tags follow in stored order and the reminder comes last.
    EXPECT_EQ(viewer()->details()->accessibleName(),
              QStringLiteral("05.05.2025, 10:07:03, #работа, #api, Напоминание"));
    EXPECT_LE(viewer()->panel()->width(), 768);
    EXPECT_LE(viewer()->panel()->height(), 850);
}

// One button serves both directions: its label names the next action, so each press has to look
// for a different text.
TEST_F(EntryViewerTest, PinAndUnpinFollowEachPress) {
    press(QStringLiteral("Закрепить"));
    EXPECT_TRUE(current()->pinned);
    EXPECT_EQ(toast(), QStringLiteral("Запись закреплена"));
    EXPECT_TRUE(viewer()->pinMark()->isVisible());
    auto* pin = static_cast<theme::Button*>(viewer()->button(QStringLiteral("Открепить")));
    ASSERT_NE(pin, nullptr) << "the label follows";
    EXPECT_EQ(viewer()->button(QStringLiteral("Закрепить")), nullptr);

    press(QStringLiteral("Открепить"));
    EXPECT_FALSE(current()->pinned);
    EXPECT_EQ(toast(), QStringLiteral("Запись откреплена"));
    EXPECT_FALSE(viewer()->pinMark()->isVisible());
    EXPECT_NE(viewer()->button(QStringLiteral("Закрепить")), nullptr);
}

TEST_F(EntryViewerTest, APinnedEntryIsNotDeleted) {
    press(QStringLiteral("Закрепить"));
    // Keeps the pointer to the log, so the later comparison fails if the log was replaced, even by
    // one with equal records.
    const auto log = store.state().crashLog;
    press(QStringLiteral("Удалить"));
    EXPECT_EQ(toast(), QStringLiteral("Нельзя удалить закреплённую запись. Сначала открепите."));
    EXPECT_EQ(root.toast()->type(), QStringLiteral("warn"));
    EXPECT_FALSE(current()->deleted);
    EXPECT_EQ(store.state().crashLog, log) << "nothing dispatched";
    EXPECT_NE(viewer(), nullptr) << "the viewer stays open";
}

TEST_F(EntryViewerTest, DeleteMovesToTheTrashAndCloses) {
    press(QStringLiteral("Удалить"));
    // The entry is only marked as deleted and stays in the list, so current() can still read it.
    EXPECT_TRUE(current()->deleted);
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_EQ(toast(), QStringLiteral("Запись перемещена в корзину"));
}

// Pinning blocks deletion but not archiving, and the pin outlives the move to the archive.
TEST_F(EntryViewerTest, ArchiveClosesAndKeepsThePin) {
    press(QStringLiteral("Закрепить"));
    press(QStringLiteral("В архив"));
    EXPECT_TRUE(current()->archived);
    EXPECT_TRUE(current()->pinned);
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_FALSE(root.rootState().viewedEntry);
    EXPECT_EQ(toast(), QStringLiteral("Запись отправлена в архив"));
}

TEST_F(EntryViewerTest, EditHandsThePinnedEntryToTheEditor) {
    press(QStringLiteral("Закрепить"));
    press(QStringLiteral("Изменить"));
    EXPECT_EQ(viewer(), nullptr);
    ASSERT_TRUE(root.rootState().editorOpen);
    ASSERT_NE(root.rootState().editedEntry, nullptr);
    // The entry was selected before it was pinned, so this fails if the editor gets the record as
    // it was when the viewer opened.
    EXPECT_TRUE(root.rootState().editedEntry->pinned);
    EXPECT_EQ(root.rootState().editedEntry->id, "e1");
}

TEST_F(EntryViewerTest, ClosesOnlyThroughItsButtons) {
    // Neither Escape in the content nor a click near the viewer's top-left corner may close it;
    // the button below then shows that closing does work.
    QTest::keyClick(viewer()->content(), Qt::Key_Escape);
    QTest::mouseClick(viewer(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(viewer(), nullptr);
    press(QStringLiteral("Закрыть"));
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_FALSE(root.rootState().viewedEntry);
}

TEST_F(EntryViewerTest, TabStaysInsideTheViewer) {
    for (int i = 0; i < 12; ++i) {
        // The key goes to whichever widget has the focus now, so the loop follows the tab order
        // step by step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // A widget is not its own ancestor, so focus resting on the viewer itself would fail as
        // well as focus outside it.
        EXPECT_TRUE(viewer()->isAncestorOf(QApplication::focusWidget()))
            << QApplication::focusWidget()->metaObject()->className();
    }
}

TEST_F(EntryViewerTest, ButtonsArePressedThroughAccessibility) {
    // A press through the interface plays out as a short animated click.
    auto pressByName = [&](const QString& name, const std::function<bool()>& done) {
        ASSERT_NE(viewer(), nullptr);
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(viewer()->button(name));
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), name);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The done condition is asked again and again while events run, so it has to read the
        // store afresh, as current() does.
        EXPECT_TRUE(QTest::qWaitFor(done, 5000)) << name.toStdString();
    };
    pressByName(QStringLiteral("Закрепить"), [&] { return current()->pinned; });
    pressByName(QStringLiteral("Открепить"), [&] { return !current()->pinned; });
    // Archiving comes last because it closes the viewer, and the helper needs an open one.
    pressByName(QStringLiteral("В архив"), [&] { return current()->archived; });
    EXPECT_EQ(viewer(), nullptr);
}

TEST_F(EntryViewerTest, AVanishedEntryClosesTheViewer) {
    // Dispatched straight to the store without a button, so the viewer has to notice the loss by
    // itself. No events are run before the check, so it must be closed by the time dispatch
    // returns.
    store.dispatch(PermanentlyDeleteEntry{"e1"});
    EXPECT_EQ(viewer(), nullptr);
}

} // namespace
} // namespace quillary::ui

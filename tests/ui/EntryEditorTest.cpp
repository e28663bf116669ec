/*
 * Exercises the entry editor as a user meets it: a real RootLayout sits on a real store, a press
 * travels from a button through the editor to the store, and the tests read the outcome back from
 * the stored entries, the toast and whether root still has an editor. The fixture loads three
 * projects and one entry; a test then opens the editor with editE1(), onEdit() or onCreateEntry()
 * before touching it. A successful save closes the editor, so later steps must fetch it from root
 * again rather than hold a pointer to it.
 */
#include "ui/dialogs/EntryEditor.h"

#include "EntryFixtures.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Button.h"
#include "ui/widgets/ChoiceDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;

// Gives every project the same two column ids, c1 and c2. A column id therefore means something
// only together with its project, which AnotherProjectEmptiesTheColumn relies on.
state::ProjectPtr projectWithColumns(std::string id, std::string title, bool archived = false) {
    state::Project p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.archived = archived;
    p.columns = {state::Column{"c1", "Задачи", "#ef4444", false},
                 state::Column{"c2", "Готово", "#22c55e", false}};
    return std::make_shared<const state::Project>(std::move(p));
}

// The editor opened by the real root layout on a loaded store.
class EntryEditorTest : public ::testing::Test {
protected:
    // The layout already exists when these actions are dispatched, so the data reaches it after
    // construction. The window is shown and exposed last, because the tests ask isVisible() and
    // send mouse and key events.
    EntryEditorTest()
        : root(store) {
        store.dispatch(SetLoading{false});
        store.dispatch(
            SetProjects{{projectWithColumns("p1", "Сайт"), projectWithColumns("p2", "Приложение"),
                         projectWithColumns("old", "Старый", true)}});
        // e1 sits in the archived project and carries a script element, a pin and a reminder, so a
        // save that rebuilt the entry without them would show up in a test.
        store.dispatch(SetEntries{{entry({.id = "e1",
                                          .title = "Старое название",
                                          .content = "<p>как <strong>было</strong></p>"
                                                     "<script>x()</script>",
                                          .tags = {"api", "работа"},
                                          .pinned = true,
                                          .projectId = "old",
                                          .reminder = true})}});
        root.resize(1400, 1000);
        root.show();
        // EXPECT rather than ASSERT: a fatal assertion returns from the enclosing function, which
        // a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    // Looks the entry up afresh on each call, since a save puts a new record in the store. An
    // unknown id yields nullptr, and callers dereference the result directly, so pass only ids
    // that were loaded.
    state::EntryPtr stored(const std::string& id) const {
        for (const auto& e : *store.state().entries) {
            if (e->id == id) {
                return e;
            }
        }
        return nullptr;
    }
    // Valid only while an editor is open; compare root.editor() with nullptr where it may have
    // closed.
    EntryEditor& editor() { return *root.editor(); }
    // A failed ASSERT in here leaves only this helper, not the test that called it.
    void editE1() {
        root.onEdit(*stored("e1"));
        ASSERT_NE(root.editor(), nullptr);
    }
    // Finds the button by its label, so the label must be given as it reads at that moment. A
    // missing button is reported by name instead of being clicked.
    void press(const QString& label) {
        QAbstractButton* button = editor().button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A hidden toast reads as an empty string, so a message from an earlier step no longer counts
    // once it has gone.
    QString toast() const {
        return root.toast()->isVisible() ? root.toast()->message() : QString();
    }

    // Declared before root: members are built in this order and destroyed in reverse, so the store
    // outlives the layout constructed on it.
    state::AppProvider store;
    RootLayout root;
};

TEST_F(EntryEditorTest, AnEmptyTitleIsRefused) {
    root.onCreateEntry();
    // The second title holds only spaces and a tab, so a test for an empty string without trimming
    // would let it through. Both go through the same editor, which works because a refused save
    // leaves it open.
    for (const QString& title : {QString(), QStringLiteral("   \t ")}) {
        editor().titleField()->setText(title);
        // Keeps the pointer to the list, so the comparison below is by identity: a new list with
        // equal contents would fail too.
        const auto before = store.state().entries;
        press(QStringLiteral("Сохранить"));
        EXPECT_EQ(toast(), QStringLiteral("Введите заголовок записи"));
        EXPECT_EQ(root.toast()->type(), QStringLiteral("warn"));
        EXPECT_EQ(store.state().entries, before) << "nothing dispatched";
        EXPECT_NE(root.editor(), nullptr) << "the editor stays";
    }
}

TEST_F(EntryEditorTest, EditingKeepsWhatIsNotChanged) {
    editE1();
    EXPECT_EQ(editor().titleField()->text(), QStringLiteral("Старое название"));
    EXPECT_TRUE(editor().reminder());
    EXPECT_FALSE(editor().columnList()->isVisible()) << "an archived project offers no columns";
    // The stored title is expected without the outer spaces, so the text is trimmed on its way to
    // the store.
    editor().titleField()->setText(QStringLiteral("  Новое название  "));
    // The stored tags are api and работа. Switching one off and another on gives api, идеи: what
    // remains keeps its place and the new tag goes to the end.
    editor().tagToggle("работа")->click(); // off
    editor().tagToggle("идеи")->click();   // on
    press(QStringLiteral("Сохранить"));
    const auto saved = stored("e1");
    EXPECT_EQ(saved->title, "Новое название");
    EXPECT_EQ(saved->content, "<p>как <strong>было</strong></p><script>x()</script>")
        << "untouched content is kept byte for byte";
    EXPECT_EQ(saved->tags, (std::vector<std::string>{"api", "идеи"}));
    EXPECT_TRUE(saved->pinned) << "a pinned entry stays pinned";
    EXPECT_EQ(saved->projectId, std::optional<std::string>("old"));
    EXPECT_EQ(saved->reminder, std::optional<bool>(true));
    // This is the default from EntryFields, which entry() also copies into updatedAt. The two
    // start equal, so the difference checked next comes from the save.
    EXPECT_EQ(saved->createdAt, "2026-01-05T10:00:00.000Z");
    EXPECT_NE(saved->updatedAt, saved->createdAt);
    EXPECT_EQ(toast(), QStringLiteral("Запись обновлена"));
    EXPECT_EQ(root.editor(), nullptr);
}

TEST_F(EntryEditorTest, ATitleLongerThanTheFieldIsKeptUnlessChanged) {
    // Longer than the field holds, with a character of two UTF-16 units across its end.
    std::string title(32766, 'a');
    title += "\xf0\x9f\x98\x80 и дальше";
    store.dispatch(SetEntries{{entry({.id = "long", .title = title, .content = ""})}});
    // The unchanged pass must run first: it has to leave the long title in the store for the
    // second pass to open.
    for (const bool change : {false, true}) {
        root.onEdit(*stored("long"));
        ASSERT_NE(root.editor(), nullptr);
        QLineEdit* field = editor().titleField();
        // QLineEdit holds 32767 UTF-16 units by default. The 32766 letters leave room for one
        // more, but the next character needs two, so the text is expected to stop at the letters
        // instead of ending in half a pair.
        EXPECT_EQ(field->text(), QString(32766, QLatin1Char('a'))) << "cut before the pair";
        if (change) {
            field->setText(QStringLiteral("Короче"));
        }
        // Changes something besides the title in both passes: the first switches the tag on, and
        // the second, finding it saved, switches it off.
        editor().tagToggle("идеи")->click();
        press(QStringLiteral("Сохранить"));
        ASSERT_EQ(root.editor(), nullptr);
        // An untouched field must not shorten the entry: the full title survives, with the part
        // that was never shown, while an edit replaces all of it.
        EXPECT_EQ(stored("long")->title, change ? std::string("Короче") : title);
    }
}

TEST_F(EntryEditorTest, ANewEntryTakesTheDefaultsAndTheFields) {
    // The arguments are the day, the project and the column to start with. They are checked first
    // in the fields and then in the stored entry.
    root.onCreateEntry(std::string("2026-12-24"), std::string("p2"), std::string("c2"));
    EXPECT_EQ(editor().dateField()->dayKey(), std::optional<std::string>("2026-12-24"));
    EXPECT_EQ(editor().projectList()->currentText(), QStringLiteral("Приложение"));
    ASSERT_TRUE(editor().columnList()->isVisible());
    EXPECT_EQ(editor().columnList()->currentText(), QStringLiteral("Готово"));
    editor().titleField()->setText(QStringLiteral("Планы"));
    editor().reminderToggle()->click();
    EXPECT_EQ(editor().reminderToggle()->text(), QStringLiteral("Напоминание вкл"));
    // Saves by Ctrl+S sent to the title field, so no button is involved.
    QTest::keyClick(editor().titleField(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(store.state().entries->size(), 2u);
    // A new entry goes to the front of the list, with e1 behind it.
    const auto& added = *store.state().entries->front();
    EXPECT_EQ(added.title, "Планы");
    EXPECT_EQ(added.scheduledDate, std::optional<std::string>("2026-12-24"));
    EXPECT_EQ(added.projectId, std::optional<std::string>("p2"));
    EXPECT_EQ(added.columnId, std::optional<std::string>("c2"));
    EXPECT_EQ(added.reminder, std::optional<bool>(true));
    EXPECT_FALSE(added.pinned);
    EXPECT_EQ(added.createdAt, added.updatedAt);
    // A body nobody typed in is stored as an empty string, not as empty markup.
    EXPECT_EQ(added.content, "");
    EXPECT_EQ(toast(), QStringLiteral("Запись создана"));
    EXPECT_EQ(root.editor(), nullptr);
}

TEST_F(EntryEditorTest, WhatIsTypedInTheAreaIsSaved) {
    editE1();
    QTextEdit* area = editor().richText()->area();
    area->setFocus();
    // The script element ends the content, so typing from here lands after it.
    area->moveCursor(QTextCursor::End);
    // Key code 0 leaves the text alone to carry each character. The event named press hides the
    // fixture's press() inside this loop only.
    for (const QChar c : QStringLiteral(" и стало")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(area, &press);
    }
    // Once the area has been edited its own markup is stored, with div and b where the loaded
    // content had p and strong. EditingKeepsWhatIsNotChanged covers the other path, where the
    // original string is kept.
    press(QStringLiteral("Сохранить"));
    // The script is kept whole (never run) and the typing goes on after it.
    EXPECT_EQ(stored("e1")->content,
              "<div>как <b>было</b></div><div><script>x()</script> и стало</div>");
}

TEST_F(EntryEditorTest, AnotherProjectEmptiesTheColumn) {
    root.onCreateEntry(std::nullopt, std::string("p1"), std::string("c1"));
    EXPECT_EQ(editor().columnId(), "c1");
    editor().projectList()->setCurrentIndex(
        editor().projectList()->findText(QStringLiteral("Приложение")));
    EXPECT_EQ(editor().projectId(), "p2");
    EXPECT_EQ(editor().columnId(), "") << "even though p2 has a column c1 too";
    EXPECT_EQ(editor().columnList()->currentText(), QStringLiteral("Без столбца"));
    // Index 0 is the choice of no project, which has no columns to offer.
    editor().projectList()->setCurrentIndex(0);
    EXPECT_EQ(editor().projectId(), "");
    EXPECT_FALSE(editor().columnList()->isVisible());
    // The day is set and then cleared, so the missing date in the stored entry depends on
    // clearDay() and not on a day never having been chosen.
    editor().dateField()->setDayKey(std::string("2026-01-02"));
    editor().dateField()->clearDay();
    editor().titleField()->setText(QStringLiteral("Без проекта"));
    press(QStringLiteral("Сохранить"));
    const auto& added = *store.state().entries->front();
    EXPECT_FALSE(added.projectId);
    EXPECT_FALSE(added.columnId);
    EXPECT_FALSE(added.scheduledDate);
}

TEST_F(EntryEditorTest, CloseAsksOnlyWhenSomethingChangedAndEachAnswerDoesWhatItSays) {
    editE1();
    press(QStringLiteral("Закрыть")); // nothing changed: no question
    EXPECT_EQ(root.editor(), nullptr);
    EXPECT_FALSE(root.rootState().editorOpen);

    // One way to answer the question: its name for traces and titles, the input that gives it, and
    // whether the typed title should reach the store.
    struct Case {
        const char* answer;
        std::function<void(ChoiceDialog&)> give;
        bool saved;
    };
    // The two cancelling answers come first and leave the editor open for the case after them; the
    // other three close it, and the loop reopens e1 when another case follows.
    const std::vector<Case> cases = {
        {"Escape", [](ChoiceDialog& q) { QTest::keyClick(&q, Qt::Key_Escape); }, false},
        {"Отмена", [](ChoiceDialog& q) { QTest::mouseClick(q.cancelButton(), Qt::LeftButton); },
         false},
        {"Не сохранять",
         [](ChoiceDialog& q) { QTest::mouseClick(q.otherButton(), Qt::LeftButton); }, false},
        {"Enter", [](ChoiceDialog& q) { QTest::keyClick(&q, Qt::Key_Return); }, true},
        {"Сохранить", [](ChoiceDialog& q) { QTest::mouseClick(q.acceptButton(), Qt::LeftButton); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        if (root.editor() == nullptr) {
            editE1();
        }
        // The answer is part of the title, so in each case the typed text differs from the stored
        // one and counts as a change.
        const QString title = QStringLiteral("Другое: ") + QString::fromUtf8(c.answer);
        editor().titleField()->setText(title);
        // The title as stored now, not the initial one: in the last case it is «Другое: Enter»,
        // saved by the case before.
        const std::string before = stored("e1")->title;
        press(QStringLiteral("Закрыть"));
        ASSERT_NE(root.editor(), nullptr);
        ChoiceDialog* question = editor().question();
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(question->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), question->acceptButton());
        const bool cancel = std::string(c.answer) == "Escape" || std::string(c.answer) == "Отмена";
        c.give(*question);
        // Runs the event loop for a moment, so that work queued by the answer is done before the
        // checks.
        QTest::qWait(20);
        EXPECT_EQ(stored("e1")->title, c.saved ? title.toStdString() : before);
        EXPECT_EQ(root.editor() != nullptr, cancel) << "only a cancel keeps the editor";
        // The question is used again only after a cancel, since otherwise the editor that handed
        // it out is gone.
        if (cancel) {
            EXPECT_FALSE(question->isVisible());
            EXPECT_EQ(editor().titleField()->text(), title) << "what was typed stays";
        }
    }
}

TEST_F(EntryEditorTest, TogglesActThroughTheAccessibilityInterface) {
    root.onCreateEntry();
    QAccessibleInterface* tag = QAccessible::queryAccessibleInterface(editor().tagToggle("учёба"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(QAccessible::Name), QStringLiteral("#учёба"));
    EXPECT_TRUE(tag->state().checkable);
    tag->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Polls for up to two seconds with events running, so the check holds whether the toggle takes
    // effect at once or a little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor().tags().empty(); }, 2000));
    EXPECT_EQ(editor().tags(), (std::vector<std::string>{"учёба"}));
    EXPECT_TRUE(tag->state().checked);

    QAccessibleInterface* reminder =
        QAccessible::queryAccessibleInterface(editor().reminderToggle());
    reminder->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor().reminder(); }, 2000));
    // A title typed without key presses counts too.
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(editor().titleField());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Заголовок записи..."));
    title->editableTextInterface()->insertText(0, QStringLiteral("Из читалки"));
    press(QStringLiteral("Сохранить"));
    ASSERT_EQ(store.state().entries->size(), 2u);
    EXPECT_EQ(store.state().entries->front()->title, "Из читалки");
    EXPECT_EQ(store.state().entries->front()->reminder, std::optional<bool>(true));
}

TEST_F(EntryEditorTest, ClosesOnlyThroughItsButtons) {
    root.onCreateEntry();
    // A body that fits scrolls not at all.
    EXPECT_EQ(editor().findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    // Escape cancels the question about unsaved changes, but here, with no question open, it must
    // leave the editor alone, as must a click on the editor's own surface near its top-left
    // corner.
    QTest::keyClick(editor().titleField(), Qt::Key_Escape);
    QTest::mouseClick(&editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_NE(root.editor(), nullptr);
}

} // namespace
} // namespace quillary::ui

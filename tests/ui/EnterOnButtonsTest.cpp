// Enter and Return press the button that has the keyboard, whatever its kind and wherever it
// is, exactly once; real key events in the real window.

#include "EntryFixtures.h"
#include "ProgramFixture.h"
#include "state/Reference.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/frame/Header.h"
#include "ui/frame/Toast.h"
#include "ui/views/CalendarCell.h"
#include "ui/views/CalendarView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// One row of the table below. The loop runs `find` on a program built for that row alone, so it
// may open dialogs, switch views or delete entries without upsetting the next row. A null result
// fails the test.
struct ButtonKind {
    const char* kind;
    // Opens what holds the button and gives it.
    std::function<QAbstractButton*(Program&)> find;
};

// Opens the first entry of the store, so the journal must hold at least one; the loop imports "e1"
// before it calls `find`. Gives null when no viewer opened.
QAbstractButton* inViewer(Program& program, const QString& label) {
    program.root->onSelectEntry(*program.store.state().entries->front());
    EntryViewer* viewer = program.root->viewer();
    return viewer ? viewer->button(label) : nullptr;
}

// The result may be null, which is why the rows below check it before they reach into the editor.
EntryEditor* newEditor(Program& program) {
    program.root->onCreateEntry();
    return program.root->editor();
}

// A plain Qt button in a dialog's panel, for kinds the program might yet use.
template <typename Plain> QAbstractButton* plainInViewer(Program& program) {
    // The label only serves to open the viewer and prove it is there, so that `viewer()` can be
    // used below.
    if (!inViewer(program, QStringLiteral("Закрыть"))) {
        return nullptr;
    }
    // The panel is the button's parent and deletes it, so nothing here has to.
    auto* button = new Plain(program.root->viewer()->panel());
    button->setText(QStringLiteral("Кнопка"));
    button->setFocusPolicy(Qt::StrongFocus);
    // A child added to a parent already on screen stays hidden until it is shown, and the loop
    // below presses only visible buttons.
    button->show();
    return button;
}

TEST(EnterOnButtonsTest, EnterAndReturnPressTheFocusedButtonOfEveryKindOnce) {
    const std::vector<ButtonKind> kinds{
        {"theme button in the viewer",
         [](Program& p) { return inViewer(p, QStringLiteral("Закрепить")); }},
        {"theme button closing the viewer",
         [](Program& p) { return inViewer(p, QStringLiteral("Закрыть")); }},
        {"editor's toolbar button",
         [](Program& p) -> QAbstractButton* {
             EntryEditor* editor = newEditor(p);
             return editor ? editor->richText()->toolButton(QStringLiteral("Жирный")) : nullptr;
         }},
        {"editor's tag toggle",
         [](Program& p) -> QAbstractButton* {
             EntryEditor* editor = newEditor(p);
             return editor ? editor->tagToggle(std::string(state::TAG_COLORS[0].tag)) : nullptr;
         }},
        {"editor's reminder toggle",
         [](Program& p) -> QAbstractButton* {
             EntryEditor* editor = newEditor(p);
             return editor ? editor->reminderToggle() : nullptr;
         }},
        {"header's view tab",
         [](Program& p) { return p.root->header()->button(QStringLiteral("Календарь")); }},
        {"header's tag pill",
         [](Program& p) { return p.root->header()->button(QStringLiteral("+ тег")); }},
        {"header's bell", [](Program& p) { return p.root->header()->bell(); }},
        {"toast's offer",
         [](Program& p) -> QAbstractButton* {
             // The offer has to be up before its button is asked for, so the wait runs the event
             // loop until the toast reports one.
             p.store.dispatch(DeleteEntry{"e1"});
             EXPECT_TRUE(QTest::qWaitFor([&] { return p.root->toast()->offering(); }));
             return p.root->toast()->offerButton();
         }},
        {"calendar day, which takes Enter itself",
         [](Program& p) -> QAbstractButton* {
             p.store.dispatch(SetView{"calendar"});
             return p.root->calendarView()->cell(10);
         }},
        {"QPushButton in a dialog", plainInViewer<QPushButton>},
        {"QToolButton in a dialog", plainInViewer<QToolButton>},
    };
    for (const ButtonKind& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        // Declared before the program, so the folder is removed only after the program using it is
        // gone.
        QTemporaryDir folder;
        Program program(std::filesystem::path(folder.path().toStdString()));
        program.store.dispatch(ImportData{{test::entry({"e1", "Первая"})}, {}});
        program.root->activateWindow();
        // A widget has the keyboard only while its window is active; without this the wait for
        // `hasFocus` below could not succeed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(program.root.get()));
        // Turns null by itself if a press destroys the button, as closing a dialog may, so the
        // second round can tell.
        QPointer<QAbstractButton> button = kind.find(program);
        ASSERT_NE(button, nullptr);
        QSignalSpy clicked(button.data(), &QAbstractButton::clicked);
        int presses = 0;
        // Keypad Enter, then Return, while the button is still there to take it.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Enter, Qt::KeypadModifier},
                                             std::pair{Qt::Key_Return, Qt::NoModifier}}) {
            // A button that its first press took away is checked with Enter alone.
            if (!button || !button->isVisible()) {
                break;
            }
            // Asked for again in each round, since the first press may have moved the focus
            // elsewhere.
            button->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));
            QTest::keyClick(button.data(), key, modifiers);
            // The running total must be 1 after Enter and 2 after Return; a key that pressed the
            // button twice would give 2 in the first round.
            EXPECT_EQ(clicked.count(), ++presses);
        }
    }
}

} // namespace
} // namespace quillary::ui

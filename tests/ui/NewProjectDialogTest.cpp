/*
 * Drives the new-project dialog with keys, clicks and direct toggles, and checks three things: the
 * column list it holds, what it writes to the store, and what it reports. The fixture's
 * constructor loads the store, shows the window and opens a dialog, whose toast and close
 * callbacks append to one list, so their order can be compared. Columns are edited inside the
 * dialog and reach the store when the create button is pressed. The close callback here records
 * the request and leaves the dialog standing, which lets tests go on using it. A test that needs a
 * fresh dialog assigns a new one from open().
 */
#include "ui/dialogs/NewProjectDialog.h"

#include "WidgetInput.h"
#include "state/Reference.h"
#include "ui/widgets/ColourChooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace quillary::ui {
namespace {

using namespace state::actions;

using test::kPin;
using test::kRecolour;
using test::kRemove;
using test::kUnpin;
using test::typeKeys;

// The dialog over a real window on a real, loaded store; every toast and close is written down
// in the order it came.
class NewProjectDialogTest : public ::testing::Test {
protected:
    // The view is set to "calendar" so that a later change to "projects" can be seen, and a
    // refusal can be shown to have left it alone. The window is on screen before the dialog opens,
    // because tests read focus and geometry straight away. EXPECT is used since the fatal ASSERT
    // macros return from the function and cannot stand in a constructor.
    NewProjectDialogTest() {
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"calendar"});
        window.resize(1400, 1000);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        dialog = open();
    }

    // The window is the dialog's parent, but the returned pointer owns it; deleting a child widget
    // also takes it off its parent. In `dialog = open()` the new dialog is built before the old
    // one is destroyed, so both exist for a moment, writing to the same `events`.
    std::unique_ptr<NewProjectDialog> open() {
        NewProjectDialog::Actions actions;
        actions.onClose = [this] { events.push_back(QStringLiteral("close")); };
        actions.showToast = [this](const QString& message, const QString& type) {
            events.push_back(type + QStringLiteral(": ") + message);
        };
        return std::make_unique<NewProjectDialog>(store, std::move(actions), &window);
    }

    // Finds a button by its label, which for a colour dot is its hex code. An unknown label is
    // recorded as a failure and gives null, which click() skips but direct callers do not.
    QAbstractButton* control(const QString& label) const {
        QAbstractButton* found = dialog->button(label);
        EXPECT_NE(found, nullptr) << label.toStdString();
        return found;
    }
    void click(const QString& label) {
        if (QAbstractButton* found = control(label)) {
            QTest::mouseClick(found, Qt::LeftButton);
        }
    }
    void removeEveryColumn() {
        // Tile 0 is looked up again in each round because the remaining tiles move up after a
        // removal. The ASSERT also keeps the loop from running for ever should a cross be missing.
        while (!dialog->columns().empty()) {
            QAbstractButton* cross = dialog->tileButton(0, kRemove);
            ASSERT_NE(cross, nullptr);
            QTest::mouseClick(cross, Qt::LeftButton);
        }
    }
    // The new column takes the colour chosen in the row of dots at that moment, so pick the colour
    // before calling this.
    void addColumn(const QString& title, bool byEnter) {
        typeKeys(dialog->columnField(), title);
        if (byEnter) {
            QTest::keyClick(dialog->columnField(), Qt::Key_Return);
        } else {
            click(QStringLiteral("Добавить"));
        }
    }

    state::AppProvider store;
    QWidget window;
    QStringList events;
    // Declared last and so destroyed first: the dialog is gone before its parent window could
    // delete it a second time.
    std::unique_ptr<NewProjectDialog> dialog;
};

TEST_F(NewProjectDialogTest, OpensOnTheDefaultColumnsUnderFreshIds) {
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->panel()->width(), 672);
    EXPECT_LE(dialog->panel()->height(), 850);
    // The name can be typed at once, with no click first.
    EXPECT_EQ(QApplication::focusWidget(), dialog->nameField());
    EXPECT_EQ(dialog->nameField()->accessibleName(), QStringLiteral("Название проекта..."));
    EXPECT_EQ(dialog->columnField()->accessibleName(), QStringLiteral("Название столбца..."));
    EXPECT_EQ(dialog->columnsHeading()->text(), QStringLiteral("Столбцы (6)"));
    EXPECT_EQ(dialog->newColumnColour(), QStringLiteral("#3b82f6"));
    EXPECT_TRUE(control(QStringLiteral("#3b82f6"))->isChecked());
    EXPECT_FALSE(control(QStringLiteral("#06b6d4"))->isChecked());

    // A copy, because the dialog it comes from is replaced further down.
    const auto first = dialog->columns();
    ASSERT_EQ(first.size(), state::DEFAULT_COLUMNS.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].title, state::DEFAULT_COLUMNS[i].title);
        EXPECT_EQ(first[i].color, state::DEFAULT_COLUMNS[i].color);
        EXPECT_FALSE(first[i].pinned);
        // The pin button is found by the name it bears while its column is unpinned.
        EXPECT_NE(dialog->tileButton(static_cast<int>(i), kPin), nullptr);
    }

    // A second opening: no column id of the first comes back, and none repeats within it.
    dialog = open();
    std::set<std::string> ids;
    for (const auto& column : first) {
        ids.insert(column.id);
    }
    for (const auto& column : dialog->columns()) {
        ids.insert(column.id);
    }
    // The set drops duplicates, so its full size proves that no id repeats within one opening or
    // between the two. With six default columns it must hold 12.
    EXPECT_EQ(ids.size(), 2 * state::DEFAULT_COLUMNS.size());
    EXPECT_EQ(ids.count("col-1"), 0u);
}

// One refused attempt: the name as typed, whether the columns are removed first, and the single
// toast expected.
struct Refusal {
    const char* name;
    bool withoutColumns;
    const char* toast;
};

TEST_F(NewProjectDialogTest, RefusesWithoutANameFirstThenWithoutColumns) {
    // The first case lacks both name and columns yet expects the toast about the name, which fixes
    // the order of the checks. The second shows that spaces do not make a name.
    const Refusal cases[] = {
        {"", true, "warn: Введите название проекта"},
        {"   ", false, "warn: Введите название проекта"},
        {"Сайт", true, "warn: Добавьте хотя бы один столбец"},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // A case may have removed all the columns, so each starts on a new dialog.
        dialog = open();
        events.clear();
        typeKeys(dialog->nameField(), QString::fromUtf8(refusal.name));
        if (refusal.withoutColumns) {
            removeEveryColumn();
        }
        // Noted just before the attempt, 0 or the default number, so that the last check can tell
        // whether the refusal touched the list.
        const std::size_t columns = dialog->columns().size();
        click(QStringLiteral("Создать проект"));

        // Comparing the whole list also shows that no close was asked for.
        EXPECT_EQ(events, QStringList{QString::fromUtf8(refusal.toast)});
        EXPECT_TRUE(store.state().projects->empty());
        EXPECT_TRUE(store.state().crashLog->empty());
        EXPECT_EQ(store.state().view, "calendar");
        EXPECT_TRUE(dialog->isVisible());
        // The name is still there exactly as typed, its spaces included, ready to be corrected.
        EXPECT_EQ(dialog->nameField()->text(), QString::fromUtf8(refusal.name));
        EXPECT_EQ(dialog->columns().size(), columns);
    }
}

TEST_F(NewProjectDialogTest, OwnColumnsReplaceTheDefaultsInTheOrderAdded) {
    removeEveryColumn();
    EXPECT_EQ(dialog->columnsHeading()->text(), QStringLiteral("Столбцы (0)"));

    click(QStringLiteral("#ec4899"));
    // The spaces around the title are cut off: "Бэклог" is what the column is called below.
    addColumn(QStringLiteral("  Бэклог "), true);
    EXPECT_TRUE(dialog->columnField()->text().isEmpty());
    // Assistive technology checks a dot without clicking it.
    control(QStringLiteral("#22c55e"))->setChecked(true);
    // One colour is always chosen, whatever is done to the chosen dot.
    control(QStringLiteral("#22c55e"))->setChecked(false);
    // Clicking the dot that is already chosen must not clear it, just as unchecking it directly
    // must not.
    click(QStringLiteral("#22c55e"));
    EXPECT_TRUE(control(QStringLiteral("#22c55e"))->isChecked());
    // Added with the button, where its neighbours use Enter; both ways must read the same field
    // and colour.
    addColumn(QStringLiteral("Готово"), false);
    addColumn(QStringLiteral("Ещё"), true);

    EXPECT_EQ(dialog->newColumnColour(), QStringLiteral("#22c55e")); // the colour stays chosen
    EXPECT_FALSE(control(QStringLiteral("#ec4899"))->isChecked());
    EXPECT_EQ(dialog->columnsHeading()->text(), QStringLiteral("Столбцы (3)"));
    const auto shaped = dialog->columns();
    ASSERT_EQ(shaped.size(), 3u);
    // The first column keeps the pink chosen before it was added. The later change to green
    // affects the two after it and does not reach back.
    const std::pair<const char*, const char*> expected[] = {
        {"Бэклог", "#ec4899"}, {"Готово", "#22c55e"}, {"Ещё", "#22c55e"}};
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        EXPECT_EQ(shaped[i].title, expected[i].first);
        EXPECT_EQ(shaped[i].color, expected[i].second);
        EXPECT_FALSE(shaped[i].pinned);
    }

    typeKeys(dialog->nameField(), QStringLiteral("Сайт"));
    click(QStringLiteral("Создать проект"));
    ASSERT_EQ(store.state().projects->size(), 1u);
    // The project gets the columns just as the dialog held them, in the same order.
    EXPECT_EQ(store.state().projects->front()->columns, shaped);
}

TEST_F(NewProjectDialogTest, BlankColumnNamesAddNothing) {
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        for (const bool byEnter : {true, false}) {
            // A refused name stays in the field, as the check below demands, so the field is
            // emptied before the next pass types its own text.
            dialog->columnField()->clear();
            addColumn(blank, byEnter);
            EXPECT_EQ(dialog->columns().size(), state::DEFAULT_COLUMNS.size());
            EXPECT_EQ(dialog->columnField()->text(), blank);
        }
    }
}

TEST_F(NewProjectDialogTest, PinnedColumnsAreCreatedPinnedAndMayStillBeRemovedHere) {
    // Kept to recognise this column once it has moved to index 0.
    const std::string second = dialog->columns()[1].id;
    QTest::mouseClick(dialog->tileButton(0, kPin), Qt::LeftButton);
    ASSERT_NE(dialog->tileButton(0, kUnpin), nullptr); // its name follows its state
    // Assistive technology toggles without clicking.
    dialog->tileButton(1, kPin)->setChecked(true);
    dialog->tileButton(2, kPin)->setChecked(true);
    // The same button as in the line above, now found under its other name because pinning renamed
    // it.
    dialog->tileButton(2, kUnpin)->setChecked(false);
    EXPECT_TRUE(dialog->columns()[0].pinned);
    EXPECT_TRUE(dialog->columns()[1].pinned);
    EXPECT_FALSE(dialog->columns()[2].pinned);

    // Column 0 is pinned at this point, and being pinned does not protect it from removal in this
    // dialog.
    QTest::mouseClick(dialog->tileButton(0, kRemove), Qt::LeftButton);
    ASSERT_EQ(dialog->columns().size(), state::DEFAULT_COLUMNS.size() - 1);
    EXPECT_EQ(dialog->columns()[0].id, second);
    // Tile 0 now stands for the column that was second and had been pinned, so it must offer to
    // unpin.
    ASSERT_NE(dialog->tileButton(0, kUnpin), nullptr); // the tiles follow the list

    typeKeys(dialog->nameField(), QStringLiteral("Сайт"));
    click(QStringLiteral("Создать проект"));
    const auto& created = store.state().projects->front()->columns;
    ASSERT_EQ(created.size(), state::DEFAULT_COLUMNS.size() - 1);
    // Of the two columns pinned, one was removed, so the project starts with a single pinned
    // column, at the front.
    EXPECT_TRUE(created[0].pinned);
    for (std::size_t i = 1; i < created.size(); ++i) {
        EXPECT_FALSE(created[i].pinned);
    }
}

TEST_F(NewProjectDialogTest, CreationAddsTheProjectThenShowsTheProjectsView) {
    // What a subscriber sees after one change of state, which makes the order of the dialog's
    // dispatches visible.
    struct Step {
        std::size_t projects;
        std::string view;
        std::optional<std::string> active;
    };
    std::vector<Step> steps;
    // The listener writes into a local vector by reference, so it is unsubscribed before the test
    // ends.
    const int listener = store.subscribe([&](const state::AppState&, const state::AppState& now) {
        steps.push_back({now.projects->size(), now.view, now.activeProjectId});
    });
    typeKeys(dialog->nameField(), QStringLiteral("  Сайт  "));
    // Copied before the click, to have the dialog's columns from before the creation.
    const auto columns = dialog->columns();
    click(QStringLiteral("Создать проект"));
    store.unsubscribe(listener);

    const auto& state = store.state();
    ASSERT_EQ(state.projects->size(), 1u);
    const state::Project& project = *state.projects->front();
    // Exactly two changes are expected. The first adds the project and makes it active with the
    // view still on "calendar"; the second switches the view. When "projects" comes up, its
    // project is therefore already there.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].projects, 1u);
    EXPECT_EQ(steps[0].view, "calendar");
    EXPECT_EQ(steps[0].active, project.id);
    EXPECT_EQ(steps[1].view, "projects");
    EXPECT_EQ(state.activeProjectId, project.id);

    EXPECT_EQ(project.title, "Сайт");
    EXPECT_EQ(project.description, "");
    // The project's own colour, which is not the blue preselected for new columns.
    EXPECT_EQ(project.color, "#06b6d4");
    EXPECT_EQ(project.columns, columns);
    // A UTC time in ISO 8601 form with milliseconds: 10 characters of date, the T, 12 of time and
    // the Z make 24.
    EXPECT_EQ(project.createdAt.size(), 24u);
    EXPECT_EQ(project.createdAt.back(), 'Z');
    EXPECT_EQ(project.updatedAt, project.createdAt);
    EXPECT_FALSE(project.pinned || project.archived || project.deleted);
    EXPECT_FALSE(project.id.empty());

    ASSERT_EQ(state.crashLog->size(), 1u);
    EXPECT_EQ(state.crashLog->front()->action, "ADD_PROJECT");
    EXPECT_EQ(state.crashLog->front()->details, "Создан проект: \"Сайт\"");
    // The toast comes before the close request.
    EXPECT_EQ(events, (QStringList{QStringLiteral("info: Проект \"Сайт\" создан"),
                                   QStringLiteral("close")}));

    // A new project goes first.
    dialog = open();
    typeKeys(dialog->nameField(), QStringLiteral("Второй"));
    click(QStringLiteral("Создать проект"));
    ASSERT_EQ(store.state().projects->size(), 2u);
    EXPECT_EQ(store.state().projects->front()->title, "Второй");
    // The newest project takes over as the active one as well as the first.
    EXPECT_EQ(store.state().activeProjectId, store.state().projects->front()->id);
}

TEST_F(NewProjectDialogTest, ClosesOnlyThroughItsButtons) {
    typeKeys(dialog->nameField(), QStringLiteral("Сайт"));
    // Escape is tried in both text fields, since each could handle the key in its own way.
    QTest::keyClick(dialog->nameField(), Qt::Key_Escape);
    QTest::keyClick(dialog->columnField(), Qt::Key_Escape);
    QTest::mouseClick(dialog.get(), Qt::LeftButton, {}, QPoint(5, 5)); // on the overlay
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Сайт"));

    for (const QString& label : {QStringLiteral("Закрыть"), QStringLiteral("Отмена")}) {
        // Cleared for each button, so that each is shown to ask for exactly one close. The second
        // can be pressed because the first merely reported.
        events.clear();
        click(label);
        EXPECT_EQ(events, QStringList{QStringLiteral("close")}) << label.toStdString();
    }
    EXPECT_TRUE(store.state().projects->empty());
    EXPECT_TRUE(store.state().crashLog->empty());
}

TEST_F(NewProjectDialogTest, TabMeetsEveryControlInTheOrderShown) {
    // This tile is created last but shown before the column field, so a Tab order that followed
    // creation would fail here.
    addColumn(QStringLiteral("Свой"), true); // a tile made after the others
    std::vector<QWidget*> expected;
    for (int i = 0; i < static_cast<int>(dialog->columns().size()); ++i) {
        expected.push_back(dialog->tileButton(i, kRecolour));
        expected.push_back(dialog->tileButton(i, kPin));
        expected.push_back(dialog->tileButton(i, kRemove));
    }
    expected.push_back(dialog->columnField());
    expected.push_back(control(QStringLiteral("Добавить")));
    for (const char* colour :
         {"#ef4444", "#f59e0b", "#22c55e", "#3b82f6", "#8b5cf6", "#ec4899", "#64748b", "#06b6d4"}) {
        expected.push_back(control(QString::fromLatin1(colour)));
    }
    expected.push_back(control(QStringLiteral("Отмена")));
    expected.push_back(control(QStringLiteral("Создать проект")));
    expected.push_back(control(QStringLiteral("Закрыть")));
    // The name field comes last because the walk starts on it and counts the widgets reached after
    // each Tab. With seven tiles that is 21 tile buttons and 14 other controls, so 35 Tabs close
    // the circle.
    expected.push_back(dialog->nameField());

    dialog->nameField()->setFocus();
    std::vector<QWidget*> met;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The key is sent to whatever holds the focus now, so each step starts where the last one
        // ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        met.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(met, expected);

    // Removing a tile from the keyboard leaves the keyboard on the cross now in its place.
    QAbstractButton* cross = dialog->tileButton(1, kRemove);
    cross->setFocus();
    QTest::keyClick(cross, Qt::Key_Space);
    // Seven columns less one gives the default number again.
    EXPECT_EQ(dialog->columns().size(), state::DEFAULT_COLUMNS.size());
    // Looked up again, since index 1 now belongs to the tile that followed the removed one.
    EXPECT_EQ(QApplication::focusWidget(), dialog->tileButton(1, kRemove));
}

TEST_F(NewProjectDialogTest, OnlyTheChosenDotGrowsAndWearsARing) {
    // Just beyond a plain dot's edge, inside the chosen dot's ring.
    const auto beyondEdge = [](QAbstractButton* dot) {
        QImage image(dot->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without the window background flag leaves unpainted pixels transparent, so
        // an alpha of 0 means the dot drew nothing there.
        dot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The probe sits 14 pixels to the right of the centre, at half height.
        return image.pixelColor(image.width() / 2 + 14, image.height() / 2);
    };
    QAbstractButton* chosen = control(QStringLiteral("#3b82f6"));
    QAbstractButton* plain = control(QStringLiteral("#ef4444"));
    EXPECT_GT(beyondEdge(chosen).lightness(), 200);
    EXPECT_EQ(beyondEdge(plain).alpha(), 0);

    // Choosing the other dot must move the ring: both are measured again, with their roles
    // exchanged.
    click(QStringLiteral("#ef4444"));
    EXPECT_GT(beyondEdge(plain).lightness(), 200);
    EXPECT_EQ(beyondEdge(chosen).alpha(), 0);
}

// A tile's dot opens the chooser over the dialog; the colour chosen is the column's in the
// project created, and turning the chooser away changes nothing.
TEST_F(NewProjectDialogTest, ATilesDotRecoloursItsColumn) {
    QAbstractButton* dot = dialog->tileButton(2, kRecolour);
    ASSERT_NE(dot, nullptr);
    QTest::mouseClick(dot, Qt::LeftButton);
    // One chooser serves both openings in this test: the same pointer is checked after it closes
    // and again when it is reopened.
    ColourChooser* chooser = dialog->colourChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_GT(chooser->panel()->mapTo(&window, QPoint()).y(), 0);
    EXPECT_EQ(chooser->colour(), QString::fromLatin1(state::DEFAULT_COLUMNS[2].color.data()));
    // Above the dialog: a click on its swatch reaches it.
    QTest::mouseClick(chooser->swatch(6), Qt::LeftButton);
    // A swatch was picked just before, so the unchanged column colour below shows that a pick does
    // not count until it is confirmed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(dialog->isVisible()); // Escape closes the chooser, never the dialog
    EXPECT_EQ(dialog->columns()[2].color, state::DEFAULT_COLUMNS[2].color);
    // The keyboard returns to the dot that opened the chooser, which is why Space on it works
    // next.
    EXPECT_EQ(QApplication::focusWidget(), dot);

    QTest::keyClick(dot, Qt::Key_Space);
    ASSERT_TRUE(chooser->isVisible());
    // Typed in capitals and expected back in lower case, from the dialog and from the created
    // project.
    chooser->hexField()->setText(QStringLiteral("#BADA55"));
    QTest::keyClick(chooser->hexField(), Qt::Key_Return);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->columns()[2].color, "#bada55");
    EXPECT_EQ(dialog->newColumnColour(), QStringLiteral("#3b82f6")); // the adder's stays
    // grab() gives an image in device pixels, so the logical point (6, 6) is scaled: at a ratio of
    // 2 it is pixel (12, 12).
    EXPECT_EQ(dot->grab().toImage().pixelColor(6 * dot->devicePixelRatioF(),
                                               6 * dot->devicePixelRatioF()),
              QColor("#bada55"));

    typeKeys(dialog->nameField(), QStringLiteral("Сайт"));
    click(QStringLiteral("Создать проект"));
    ASSERT_EQ(store.state().projects->size(), 1u);
    EXPECT_EQ(store.state().projects->front()->columns[2].color, "#bada55");
}

// With every column gone the panel closes up: no room is kept for a row of tiles, and it opens
// again for the first new one.
TEST_F(NewProjectDialogTest, ThePanelClosesUpOverAnEmptyColumnList) {
    // The box around the field, reached through its parent.
    QWidget* adder = dialog->columnField()->parentWidget();
    const QAbstractButton* cancel = control(QStringLiteral("Отмена"));
    // From the adder box's lower edge to the footer's upper edge: the body's padding, and the
    // little room kept so that a body that fits shows no scroll bar.
    const auto below = [&] {
        const int adderBottom = adder->mapTo(dialog->panel(), QPoint(0, adder->height())).y();
        const int footerTop = cancel->parentWidget()->mapTo(dialog->panel(), QPoint()).y();
        return footerTop - adderBottom;
    };
    // The gap with the default tiles present is the measure for the two states that follow; it
    // must stay the same while the panel itself shrinks.
    const int usual = below();
    EXPECT_LE(usual, 24);
    const int full = dialog->panel()->height();
    removeEveryColumn();
    EXPECT_EQ(below(), usual);
    // The six default tiles fill two rows of 32 with 8 between them, and 12 more goes once no tile
    // is left: 84 pixels in all.
    EXPECT_EQ(full - dialog->panel()->height(), 2 * 32 + 8 + 12); // two rows of tiles
    addColumn(QStringLiteral("Один"), true);
    EXPECT_EQ(below(), usual);
    // With one tile the panel is short by just one row and the gap of 8, 40 pixels. The 12 has
    // come back together with the first row.
    EXPECT_EQ(full - dialog->panel()->height(), 32 + 8);
}

} // namespace
} // namespace quillary::ui

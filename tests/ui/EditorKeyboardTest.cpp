// The entry editor by keyboard and screen reader: real key events on the real editor that the
// root layout opens, and what the accessibility interface reads of it.

#include "BoardFixtures.h"
#include "EditorWindow.h"
#include "state/Reference.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/KeySheet.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/frame/Keys.h"
#include "ui/frame/RootLayout.h"
#include "ui/theme/Palette.h"
#include "ui/views/projects/ColumnManager.h"
#include "ui/widgets/MonthPopup.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <functional>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// What a person hears for the widget with the keyboard: its accessible name.
QString heard(QWidget* widget) {
    // A null widget gives a marker text instead of a crash, because the failure messages call this
    // for whatever has the focus, and that may be nothing.
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<nothing>");
}

// Looks through the accessible tree under `root` for the first node `match` accepts.
QAccessibleInterface* findAccessible(QAccessibleInterface* root,
                                     const std::function<bool(QAccessibleInterface*)>& match,
                                     int depth = 0) {
    // The depth limit ends the walk even if a tree were to lead back into itself. A null child is
    // passed over here too, so callers need not check for one.
    if (!root || depth > 40) {
        return nullptr;
    }
    if (match(root)) {
        return root;
    }
    // Depth first, with a node tried before its children, so the outermost match on a branch wins.
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(root->child(i), match, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

// The editor on a card of "Релиз 2.0" in its column "Готово", with a day, opened by the root
// layout in a shown window.
class EditorKeyboardTest : public ::testing::Test {
protected:
    EditorKeyboardTest()
        : root(store) {
        store.dispatch(SetLoading{false});
        store.dispatch(SetProjects{{test::project("p1", "Релиз 2.0",
                                                  {test::column("todo", "Задачи", "#3b82f6"),
                                                   test::column("done", "Готово", "#10b981")})}});
        // Entries in the store are shared and const, so the card is copied, given its day, and
        // wrapped again as a const entry.
        state::Entry card = *test::card("e1", "Сборка", "p1", "done");
        card.scheduledDate = "2026-12-18";
        store.dispatch(SetEntries{{std::make_shared<const state::Entry>(std::move(card))}});
        root.resize(1400, 1000);
        root.show();
        // Key events and focus depend on an active window. Being exposed is not enough for the
        // focus checks below.
        QApplication::setActiveWindow(&root);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
        root.onEdit(*store.state().entries->front());
        editor = root.editor();
        EXPECT_NE(editor, nullptr);
        // Waits instead of checking once, because the title may get the focus in a later turn of
        // the event loop. The tests start from there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->titleField()->hasFocus(); }));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    void tab(bool forward = true) {
        // The key goes to whatever holds the focus, so each call carries on from where the last
        // one ended. Qt reports Shift+Tab as its own key, Backtab, with Shift held.
        QTest::keyClick(focused(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
    }
    // Finds a button by the Russian name it carries, given as UTF-8 text.
    QAbstractButton* tool(const char* name) const {
        return editor->richText()->toolButton(QString::fromUtf8(name));
    }

    state::AppProvider store;
    RootLayout root;
    // Belongs to the root layout and is set once in the constructor. After a test closes the
    // editor this pointer must not be used again.
    EntryEditor* editor = nullptr;
};

TEST_F(EditorKeyboardTest, TabGoesThroughEveryFieldInVisualOrderBothWays) {
    // The list starts and ends with the title, so one walk covers every stop and the step from the
    // last one round to the first.
    std::vector<QWidget*> stops{editor->titleField()};
    // The tags come from the same list the program defines, so a tag added there is expected here
    // as well.
    for (const auto tag : state::BUILT_IN_TAGS) {
        stops.push_back(editor->tagToggle(std::string(tag)));
    }
    QWidget* clearDay = nullptr;
    // The button that clears the date is looked up by its accessible name, so the search also
    // shows that the name is there.
    for (auto* button : editor->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Очистить дату")) {
            clearDay = button;
        }
    }
    ASSERT_NE(clearDay, nullptr);
    // One toolbar button stands for the whole toolbar, while the date field counts as two stops,
    // its text and its calendar button.
    const std::vector<QWidget*> rest{tool("Жирный"),
                                     editor->richText()->area(),
                                     editor->dateField(),
                                     editor->dateField()->calendarButton(),
                                     clearDay,
                                     editor->reminderToggle(),
                                     editor->projectList(),
                                     editor->columnList(),
                                     editor->button(QStringLiteral("Сохранить")),
                                     editor->button(QStringLiteral("Закрыть")),
                                     editor->titleField()};
    stops.insert(stops.end(), rest.begin(), rest.end());
    // Starts at 1 because the title already has the focus. ASSERT stops at the first wrong stop,
    // since every later one would be off by the same shift.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        tab();
        ASSERT_EQ(focused(), stops[i])
            << "Tab " << i << ": expected " << heard(stops[i]).toStdString() << ", got "
            << heard(focused()).toStdString();
    }
    // Runs back from the title at the end of the list, so the first Shift+Tab must wrap round to
    // "Закрыть".
    for (std::size_t i = stops.size() - 1; i > 0; --i) {
        tab(false);
        ASSERT_EQ(focused(), stops[i - 1])
            << "Shift+Tab to " << i - 1 << ": expected " << heard(stops[i - 1]).toStdString()
            << ", got " << heard(focused()).toStdString();
    }
}

TEST_F(EditorKeyboardTest, TheToolbarIsOneTabStopWalkedByArrows) {
    // This tag is the stop just before the toolbar, which the last Shift+Tab of the walk below
    // confirms.
    editor->tagToggle("разное")->setFocus(Qt::TabFocusReason);
    tab();
    ASSERT_EQ(focused(), tool("Жирный"));
    struct Step {
        Qt::Key key;
        const char* lands;
    };
    // Each step starts where the one before it landed. Right from the last button wraps to
    // "Жирный" and Left from there wraps back. The walk ends on "Курсив", and the checks after the
    // loop depend on that.
    const std::vector<Step> steps{
        {Qt::Key_Right, "Курсив"},         {Qt::Key_Right, "Подчёркнутый"},
        {Qt::Key_Left, "Курсив"},          {Qt::Key_End, "Очистить формат"},
        {Qt::Key_Right, "Жирный"}, // round the ends
        {Qt::Key_Left, "Очистить формат"}, {Qt::Key_Home, "Жирный"},
        {Qt::Key_Right, "Курсив"}};
    for (const Step& step : steps) {
        QTest::keyClick(focused(), step.key);
        EXPECT_EQ(focused(), tool(step.lands)) << step.lands;
    }
    tab();
    EXPECT_EQ(focused(), editor->richText()->area()) << "one Tab leaves the toolbar";
    tab(false);
    EXPECT_EQ(focused(), tool("Курсив")) << "the toolbar keeps the button last used";
    tab(false);
    EXPECT_EQ(focused(), editor->tagToggle("разное"));

    // Space on the roving button still runs its command on the text.
    QTextEdit* area = editor->richText()->area();
    area->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(area, "abc");
    area->selectAll();
    // Goes back to "Курсив", the button last used, so the Space that follows must make the
    // selected text italic.
    tab(false);
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(area->textCursor().charFormat().fontItalic());
    // The command hands the focus back to the text, so typing can go on without another Tab.
    EXPECT_EQ(focused(), area);
}

TEST_F(EditorKeyboardTest, FieldsAreNamedByWhatTheyAreAndHold) {
    EXPECT_EQ(heard(editor->richText()->area()), QStringLiteral("Текст записи"));
    EXPECT_EQ(heard(editor->projectList()), QStringLiteral("Проект: Релиз 2.0"));
    EXPECT_EQ(heard(editor->columnList()), QStringLiteral("Столбец: Готово"));
    QAccessibleInterface* columns = QAccessible::queryAccessibleInterface(editor->columnList());
    EXPECT_EQ(columns->role(), QAccessible::ComboBox);
    EXPECT_EQ(columns->text(QAccessible::Value), QStringLiteral("Готово"));

    // Chosen by keys, the name follows the value.
    editor->columnList()->setFocus(Qt::TabFocusReason);
    // The card is in the second column, "Готово", so one step up lands on the first, "Задачи".
    QTest::keyClick(editor->columnList(), Qt::Key_Up);
    EXPECT_EQ(heard(editor->columnList()), QStringLiteral("Столбец: Задачи"));
    // The name alone could change without the choice behind it, so the id the editor would work
    // with is checked too.
    EXPECT_EQ(editor->columnId(), "todo");
    editor->projectList()->setFocus(Qt::TabFocusReason);
    // There is one project, so the row above it is the entry for no project.
    QTest::keyClick(editor->projectList(), Qt::Key_Up);
    EXPECT_EQ(heard(editor->projectList()), QStringLiteral("Проект: Без проекта"));

    // The drop-down list is still the box's child, and opens through the interface.
    QAccessibleInterface* projects = QAccessible::queryAccessibleInterface(editor->projectList());
    ASSERT_EQ(projects->childCount(), 1);
    // A custom name must not cost the box its usual tree: the child is still the very view that
    // draws the list.
    EXPECT_EQ(projects->child(0)->object(), static_cast<QObject*>(editor->projectList()->view()));
    projects->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->projectList()->view()->isVisible(); }));
    editor->projectList()->hidePopup();
}

TEST_F(EditorKeyboardTest, TheCalendarIsADialogOfNamedDaysThatTakesAndGivesBackTheKeyboard) {
    DateField* field = editor->dateField();
    field->calendarButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field->calendarButton(), Qt::Key_Space);
    MonthPopup* calendar = field->calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(focused(), calendar) << "the keyboard goes into the calendar";

    // Found from the window down, as a screen reader walks it.
    QAccessibleInterface* dialog = findAccessible(
        QAccessible::queryAccessibleInterface(&root), [](QAccessibleInterface* node) {
            // Role and name are both tested, since the role alone could match another dialog
            // higher in the tree.
            return node->role() == QAccessible::Dialog &&
                   node->text(QAccessible::Name) == QStringLiteral("Календарь");
        });
    ASSERT_NE(dialog, nullptr) << "the calendar is in the window's accessible tree";
    EXPECT_EQ(dialog->object(), calendar);
    QAccessibleInterface* grid = findAccessible(
        dialog, [](QAccessibleInterface* node) { return node->role() == QAccessible::Table; });
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("Декабрь 2026"));
    EXPECT_EQ(grid->parent()->object(), calendar);
    // Six weeks of seven days, the days of the neighbouring months included.
    ASSERT_EQ(grid->childCount(), 42);
    // The first cell is 30 November, because 1 December 2026 is a Tuesday. The space before "г."
    // is the narrow no-break one, U+202F, and a plain space would not compare equal.
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name),
              QStringLiteral("понедельник, 30 ноября 2026\u202Fг."));
    EXPECT_EQ(grid->child(0)->role(), QAccessible::Cell);
    // A child's index and its parent must lead back to the same place, or a screen reader loses
    // its way when it moves between cells.
    EXPECT_EQ(grid->indexOfChild(grid->child(41)), 41);
    EXPECT_EQ(grid->child(41)->parent(), grid);

    // The day with the keyboard is the focused cell, read with its full date.
    const auto spoken = [&] {
        // Asked anew at each call, because the focused cell changes with every arrow key.
        QAccessibleInterface* day = dialog->focusChild();
        return day ? day->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(spoken(), QStringLiteral("пятница, 18 декабря 2026\u202Fг."));
    // The cell with the keyboard is also the selected one at this point, since the calendar opens
    // on the field's own day.
    EXPECT_TRUE(dialog->focusChild()->state().selected);
    QTest::keyClick(calendar, Qt::Key_Right);
    EXPECT_EQ(spoken(), QStringLiteral("суббота, 19 декабря 2026\u202Fг."));
    QTest::keyClick(calendar, Qt::Key_PageDown);
    // The month changes and the day of the month stays, from 19 December to 19 January, and the
    // grid's name follows.
    EXPECT_EQ(spoken(), QStringLiteral("вторник, 19 января 2027\u202Fг."));
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("Январь 2027"));

    // Tab goes round the calendar's own parts and stays in it.
    tab();
    EXPECT_EQ(focused(), calendar->previousButton());
    tab();
    EXPECT_EQ(focused(), calendar->nextButton());
    tab();
    EXPECT_EQ(focused(), calendar);
    tab(false);
    EXPECT_EQ(focused(), calendar->nextButton());
    // Sent to the button that has the focus and not to the calendar itself, so Escape has to work
    // from any stop within it.
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(focused(), field) << "the keyboard comes back to the field";
    // The arrows had moved to 19 January, but without a pick the field keeps its day.
    EXPECT_EQ(field->dayKey(), std::optional<std::string>("2026-12-18"));

    // A day pressed through the interface is picked.
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(calendar->isVisible());
    // Cell 0 is 30 November, so 24 December has index 24. The grid found earlier is still the
    // right one, as the same popup is shown again.
    grid->child(calendar->indexOf(QDate(2026, 12, 24)))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(field->dayKey(), std::optional<std::string>("2026-12-24"));
    EXPECT_EQ(focused(), field);

    // A press elsewhere closes it, as a drop-down closes.
    field->openCalendar();
    ASSERT_TRUE(calendar->isVisible());
    QTest::mouseClick(editor->titleField(), Qt::LeftButton);
    EXPECT_FALSE(calendar->isVisible());
}

TEST_F(EditorKeyboardTest, TheEmptyDateShowsInThePlaceholderColour) {
    DateField* field = editor->dateField();
    const auto text = [&] { return field->findChild<QLineEdit*>(); };
    // The lightest pixel of the text: the value's ink, or the placeholder's.
    const auto lightest = [&] {
        // Grabs what is really painted, so a palette that is set but not used for drawing would be
        // noticed.
        const QImage shot = text()->grab().toImage();
        int most = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // The letters are lighter than the ground behind them, so the highest lightness in
                // the picture belongs to the ink.
                most = std::max(most, QColor(shot.pixel(x, y)).lightness());
            }
        }
        return most;
    };
    // Measured first, while the field still holds the card's own day, to give the mark the later
    // readings are held against.
    const int value = lightest();
    field->clearDay();
    EXPECT_EQ(text()->text(), QStringLiteral("дд.мм.гггг"));
    EXPECT_EQ(text()->palette().color(QPalette::Text), palette::slate500);
    const int empty = lightest();
    // Eight steps of lightness are allowed for smoothing at the letters' edges. The value has to
    // be more than forty above the same colour, so the two ranges cannot meet.
    EXPECT_LE(empty, palette::slate500.lightness() + 8) << "no lighter than the placeholder";
    EXPECT_GT(value, palette::slate500.lightness() + 40) << "a day is drawn as a value";
    field->setDayKey(std::string("2026-12-19"));
    // Setting a day again must bring back the full ink, not leave the placeholder's colour on a
    // real value.
    EXPECT_EQ(lightest(), value);
}

TEST_F(EditorKeyboardTest, F1OpensTheKeySheetAtTheEditorsKeysAndGivesTheKeyboardBack) {
    root.resize(1400, 600); // short enough that the sheet scrolls
    QTest::keyClick(editor->titleField(), Qt::Key_F1);
    KeySheet* sheet = root.keySheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    QLabel* heading = sheet->sectionTitle(QStringLiteral("Редактор"));
    ASSERT_NE(heading, nullptr);
    QScrollBar* bar = sheet->body()->verticalScrollBar();
    // Without something to scroll, the position checks below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // The heading's place within the scrolled content, which does not depend on how far the sheet
    // is scrolled now.
    const int at = heading->mapTo(sheet->body()->widget(), QPoint(0, 0)).y();
    EXPECT_GT(bar->value(), 0);
    // A section near the end cannot reach the top of the view. If it lay at 900 and the bar ended
    // at 700, then 700 would be the right position.
    EXPECT_EQ(bar->value(), std::min(at, bar->maximum())) << "scrolled to the section";
    // The visible part is as tall as the label, so the heading is not cut off at an edge.
    EXPECT_TRUE(heading->visibleRegion().boundingRect().height() == heading->height());
    EXPECT_NE(root.editor(), nullptr) << "the editor stays open under it";
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(focused(), editor->titleField());

    // Elsewhere it opens at the top.
    editor->button(QStringLiteral("Закрыть"))->click();
    ASSERT_EQ(root.editor(), nullptr);
    // The same sheet is shown again, so its scroll bar must go back to 0 and not stay at the
    // editor's section.
    root.showKeySheet();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(EditorKeyboardTest, ToolbarTooltipsNameTheKeysTheSheetLists) {
    const std::vector<std::pair<const char*, const char*>> keyed{
        {"Жирный", keys::kBold},
        {"Курсив", keys::kItalic},
        {"Подчёркнутый", keys::kUnderline},
        {"Ссылка", keys::kLink},
        {"Обычный текст", keys::kPlainText}};
    // Joins the keys of the editor's section line by line. The separator keeps the end of one line
    // from running into the next and making a false match.
    QString sheet;
    for (const keys::Section& section : keys::sheet()) {
        if (section.title == QStringLiteral("Редактор")) {
            for (const keys::Line& line : section.lines) {
                sheet += line.keys + QLatin1Char('\n');
            }
        }
    }
    for (const auto& [name, key] : keyed) {
        QAbstractButton* button = tool(name);
        ASSERT_NE(button, nullptr) << name;
        // The tooltip is the name, a middle dot and the key, while the accessible name checked
        // next stays free of the key.
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(name) + QStringLiteral(" · ") + key);
        EXPECT_EQ(heard(button), QString::fromUtf8(name));
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(tool("Цитата")->toolTip(), QStringLiteral("Цитата")) << "no key, none named";
    // Each key the tooltip names does what the button does.
    QTextEdit* area = editor->richText()->area();
    area->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(area, "abc");
    area->selectAll();
    // Bold stands for the keys here: the selected text must turn bold by the shortcut alone, with
    // no button pressed.
    QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(area->textCursor().charFormat().fontWeight(), QFont::Bold);
}

// Every marker the sheet lists, typed at the start of a paragraph, changes the paragraph.
TEST(EditorKeySheetTest, ListsTheTypingShortcutsThatWork) {
    // The markers are taken from the sheet itself and not written out first, so a line added to
    // the sheet is tried as well.
    std::vector<QString> typed;
    for (const keys::Section& section : keys::sheet()) {
        if (section.title != QStringLiteral("Редактор")) {
            continue;
        }
        for (const keys::Line& line : section.lines) {
            if (!line.what.startsWith(QStringLiteral("В начале абзаца"))) {
                continue;
            }
            // The line's own description tells whether a space sets the marker off, as after "#",
            // or whether the marker works by itself, as the three backticks do.
            const bool space = line.what.contains(QStringLiteral("пробел"));
            // One line can hold several markers. Keys written as "- / *" with a space in the
            // description would give "- " and "* ".
            for (const QString& marker : line.keys.split(QStringLiteral(" / "))) {
                typed.push_back(marker + (space ? QStringLiteral(" ") : QString()));
            }
        }
    }
    // Pins the list, because a changed wording in the sheet could leave it empty, and the loop
    // below would then pass without trying anything.
    EXPECT_EQ(typed, (std::vector<QString>{"# ", "## ", "### ", "- ", "* ", "1. ", "> ", "```"}));
    for (const QString& marker : typed) {
        SCOPED_TRACE(marker.toStdString());
        // A new, empty editor for each marker, so that it is typed at the start of a paragraph
        // with no format left from the last one.
        test::EditorWindow e("");
        e.area()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(e.area(), marker);
        const QTextBlock block = e.area()->textCursor().block();
        // A marker may make a list or a heading. The quote and the code block are neither, so for
        // them the sign is that the marker's text has gone from the paragraph.
        const bool changed = block.textList() != nullptr ||
                             block.blockFormat().headingLevel() > 0 || block.text().isEmpty();
        EXPECT_TRUE(changed) << "the marker is taken as a command, not left as text";
    }
}

TEST(BoardColumnNamesTest, RepeatedColumnControlsCarryTheirColumn) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    store.dispatch(SetProjects{{test::sampleProject()}});
    store.dispatch(SetView{"projects"});
    store.dispatch(SetActiveProject{"p1"});
    // Lets the views settle after the dispatches, before their buttons are collected.
    QApplication::processEvents();
    QStringList names;
    // The board's columns, and the chips of its column manager.
    auto* manager = new ColumnManager(store, &root);
    manager->setProject(store.state().projects->front());
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        // The manager is not shown by this test, so its buttons are let in by descent. Other
        // buttons count if they would be visible in the window, which keeps out the views that are
        // hidden.
        if (button->isVisibleTo(&root) || manager->isAncestorOf(button)) {
            names << heard(button);
        }
    }
    // The two columns differ in their pin: "Готово" offers to unpin and "В работе" to pin, so both
    // wordings are covered.
    for (const char* name :
         {"Добавить запись в «Готово»", "Изменить цвет «Готово»", "Открепить столбец «Готово»",
          "Удалить столбец «Готово»", "Добавить запись в «В работе»", "Изменить цвет «В работе»",
          "Закрепить столбец «В работе»", "Удалить столбец «В работе»"}) {
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    }
    for (const char* bare :
         {"Добавить запись", "Изменить цвет", "Закрепить столбец", "Удалить столбец"}) {
        // The list is searched for whole strings, so "Добавить запись" is not matched by the
        // longer name that ends in a column.
        EXPECT_FALSE(names.contains(QString::fromUtf8(bare))) << bare << " says which column";
    }
}

} // namespace
} // namespace quillary::ui

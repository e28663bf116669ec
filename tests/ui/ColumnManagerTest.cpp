/*
 * Drives the panel that manages a project's columns with clicks and keys, and checks the outcome
 * in the store as well as on screen. The fixture closes the loop: a press makes the panel
 * dispatch, the store calls the fixture's listener, and that hands the changed project back so the
 * chips follow. Tests read the stored columns and also the store's log, so a dispatch too many
 * shows up. Chip buttons are found by index and name, which makes their names part of what is
 * tested. A flag stops the handing back for the case where the panel is behind the store.
 */
#include "ui/views/projects/ColumnManager.h"

#include "EntryFixtures.h"
#include "WidgetInput.h"
#include "ui/widgets/ColourChooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;

using test::kPin;
using test::kRecolour;
using test::kRemove;
using test::kUnpin;
using test::typeKeys;

// Names of the two buttons that a chip shows while it is being renamed: the check mark and the
// cross.
const QString kConfirm = QStringLiteral("Переименовать");
const QString kCancel = QStringLiteral("Отменить");
// A fixed moment for both creation and update. Timestamps of this form have one width, so
// comparing them as text orders them by time, and a later `updatedAt` compares greater.
const std::string kThen = "2026-01-05T10:00:00.000Z";

// Fills the fields beside the columns with values of their own, pinned included, so an update that
// drops one of them is noticed. expectOnlyColumnsChanged builds its reference with the same
// values.
state::ProjectPtr makeProject(std::string id, std::string title,
                              std::vector<state::Column> columns) {
    state::Project p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.description = "Описание";
    p.color = "#8b5cf6";
    p.columns = std::move(columns);
    p.createdAt = kThen;
    p.updatedAt = kThen;
    p.pinned = true;
    return std::make_shared<const state::Project>(std::move(p));
}

// The panel in a real window over a real, loaded store holding two projects that share the
// column id "c1". Like the projects view, the fixture hands the panel the shown project after
// every change of the store.
class ColumnManagerTest : public ::testing::Test {
protected:
    // The projects are in the store before the listener is subscribed, so the first project is
    // handed over by hand at the end.
    ColumnManagerTest() {
        store.dispatch(SetLoading{false});
        store.dispatch(SetProjects{{
            makeProject("p1", "Сайт",
                        {{"c1", "Бэклог", "#64748b", false},
                         {"c2", "В работе", "#f59e0b", false},
                         {"c3", "Готово", "#22c55e", true}}),
            makeProject("p2", "Бот",
                        {{"c1", "Идеи", "#ef4444", false}, {"x2", "Сделано", "#06b6d4", false}}),
        }});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        manager = new ColumnManager(store, &window);
        layout->addWidget(manager);
        // The stretch takes the spare height, so the panel keeps the height its chips need; the
        // wrapping test measures that height.
        layout->addStretch(1);
        window.resize(1400, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Focus moves in most of these tests, and focusWidget answers for the active window, so
        // being exposed is not enough.
        QApplication::setActiveWindow(&window);
        // Plays the part of the owning view: whatever changed, the shown project is looked up
        // again and handed over. `following` turns this off.
        listener = store.subscribe([this](const state::AppState&, const state::AppState&) {
            if (following) {
                manager->setProject(project(shown));
            }
        });
        manager->setProject(project(shown));
    }
    // The listener captures the fixture, so it is taken off the store before the members are
    // destroyed.
    ~ColumnManagerTest() override { store.unsubscribe(listener); }

    // Gives the stored pointer itself, not a copy, so two results compare equal only while the
    // store has not replaced the project. An unknown id gives null.
    state::ProjectPtr project(const std::string& id) const {
        for (const auto& p : *store.state().projects) {
            if (p->id == id) {
                return p;
            }
        }
        return nullptr;
    }
    // A copy, so a test can keep the columns from before a change and compare them afterwards. The
    // shown project has to exist.
    std::vector<state::Column> columns() const { return project(shown)->columns; }
    // The codes of the log records written since the last call, oldest first.
    std::vector<std::string> newRecords() {
        // The log is newest first, so reading it from the back begins with the oldest. With two
        // records seen and five in the log, the loop skips two and returns the last three written.
        // This counts on the log growing at the front and losing nothing between calls.
        const auto& log = *store.state().crashLog;
        std::vector<std::string> codes;
        for (auto it = log.rbegin() + static_cast<long>(seen); it != log.rend(); ++it) {
            codes.push_back((*it)->action);
        }
        seen = log.size();
        return codes;
    }
    // Records a failure when the button is missing. Tests that expect a button to be absent ask
    // the manager directly instead.
    QAbstractButton* chipButton(int index, const QString& name) const {
        QAbstractButton* found = manager->chipButton(index, name);
        EXPECT_NE(found, nullptr) << index << " " << name.toStdString();
        return found;
    }
    // ASSERT leaves this helper and not the calling test: the failure is recorded, the click is
    // skipped and the test goes on.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Goes into editing by a press on the title. The field opens with the old title in it, so it
    // is cleared before the new text is typed.
    void startRenaming(int index, const QString& title, const QString& typed) {
        click(chipButton(index, title));
        ASSERT_NE(manager->editField(), nullptr);
        manager->editField()->clear();
        typeKeys(manager->editField(), typed);
    }
    // Everything of the project but its columns and `updatedAt` is as it was.
    void expectOnlyColumnsChanged(const std::string& id) {
        const auto now = project(id);
        // The title is taken from the project itself, so a changed title would not be caught here;
        // description, colour, creation time and pin would be.
        const auto before = makeProject(id, now->title, {});
        EXPECT_EQ(now->description, before->description);
        EXPECT_EQ(now->color, before->color);
        EXPECT_EQ(now->createdAt, kThen);
        EXPECT_TRUE(now->pinned);
        EXPECT_FALSE(now->archived || now->deleted);
        // The full form, such as 2026-01-05T10:00:00.000Z, has 24 characters. Checking the length
        // first makes the comparison as text on the next line a comparison in time.
        EXPECT_EQ(now->updatedAt.size(), 24u);
        EXPECT_GT(now->updatedAt, kThen);
    }

    state::AppProvider store;
    QWidget window;
    // Belongs to the window through its parent, so the fixture does not delete it.
    ColumnManager* manager = nullptr;
    // Id of the project the panel gets. Changing it does nothing until the next change of the
    // store or a call of setProject.
    std::string shown = "p1";
    // Set to false to leave the panel on an old project while the store moves on.
    bool following = true;
    int listener = -1;
    // How many log records newRecords has already given out.
    std::size_t seen = 0;
};

TEST_F(ColumnManagerTest, AddsTrimmedColumnsByEnterAndByButtonInTheChosenColour) {
    EXPECT_EQ(manager->nameField()->accessibleName(), QStringLiteral("Название столбца"));
    EXPECT_EQ(manager->nameField()->placeholderText(), QStringLiteral("Название столбца"));
    EXPECT_EQ(manager->newColour(), QStringLiteral("#3b82f6"));

    manager->nameField()->setFocus();
    // Typed with spaces on both sides; the stored title further down has none.
    typeKeys(manager->nameField(), QStringLiteral("  Дизайн "));
    QTest::keyClick(manager->nameField(), Qt::Key_Return);
    EXPECT_TRUE(manager->nameField()->text().isEmpty());
    // After Enter the field is empty and still has the keyboard, so several columns can be added
    // in a row.
    EXPECT_EQ(QApplication::focusWidget(), manager->nameField());

    // Assistive technology sets the text without typing it.
    manager->nameField()->setText(QStringLiteral("Ревью"));
    // setText does not emit textEdited, so the button has to go by what the field holds and not by
    // what was typed.
    click(manager->addButton());
    EXPECT_TRUE(manager->nameField()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), manager->nameField()); // ready for the next one

    const auto shaped = columns();
    // Three columns and two additions. The test stops here on another size, as the lines below
    // index up to 4.
    ASSERT_EQ(shaped.size(), 5u);
    // The columns that were there keep their place, id, colour and pin; new ones go to the end.
    EXPECT_EQ(shaped[0], (state::Column{"c1", "Бэклог", "#64748b", false}));
    EXPECT_EQ(shaped[2], (state::Column{"c3", "Готово", "#22c55e", true}));
    EXPECT_EQ(shaped[3].title, "Дизайн");
    EXPECT_EQ(shaped[4].title, "Ревью");
    // What a new column gets besides its title: the colour in use, no pin and an id of its own.
    // The form of the id is left open except for a least length.
    for (const auto& added : {shaped[3], shaped[4]}) {
        EXPECT_EQ(added.color, "#3b82f6");
        EXPECT_FALSE(added.pinned);
        EXPECT_GE(added.id.size(), 10u);
    }
    EXPECT_NE(shaped[3].id, shaped[4].id);
    expectOnlyColumnsChanged("p1");
    // One record for each addition, so neither way of adding dispatches twice.
    EXPECT_EQ(newRecords(), (std::vector<std::string>{"UPDATE_PROJECT", "UPDATE_PROJECT"}));
    EXPECT_EQ(store.state().crashLog->front()->details, "Обновлён проект: \"Сайт\"");
    // The chips follow, in order.
    ASSERT_EQ(manager->chipCount(), 5);
    // The lookup goes by index and title together, so it also proves the order of the chips.
    EXPECT_NE(manager->chipButton(3, QStringLiteral("Дизайн")), nullptr);
    EXPECT_NE(manager->chipButton(4, QStringLiteral("Ревью")), nullptr);
    EXPECT_EQ(project("p2")->columns.size(), 2u);
}

TEST_F(ColumnManagerTest, BlankNamesAddNothing) {
    const auto before = project("p1");
    // Two blank texts and two ways of confirming make four attempts, none of which may reach the
    // store.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        for (const bool byEnter : {true, false}) {
            manager->nameField()->setText(blank);
            if (byEnter) {
                QTest::keyClick(manager->nameField(), Qt::Key_Return);
            } else {
                click(manager->addButton());
            }
            // A refused name stays in the field as it was typed, unlike an accepted one, which is
            // cleared.
            EXPECT_EQ(manager->nameField()->text(), blank);
        }
    }
    // Compares two shared pointers, so even a project rewritten with equal contents would fail.
    EXPECT_EQ(project("p1"), before);
    EXPECT_TRUE(newRecords().empty());
    EXPECT_EQ(manager->chipCount(), 3);
}

TEST_F(ColumnManagerTest, TheColourComesFromTheChooserAndStaysUntilReset) {
    QAbstractButton* swatch = manager->swatch();
    EXPECT_EQ(swatch->accessibleName(), QStringLiteral("Цвет столбца"));
    EXPECT_EQ(swatch->toolTip(), QStringLiteral("Цвет столбца"));
    EXPECT_EQ(swatch->size(), QSize(32, 32));
    // Reads the painted colour at the middle of the 32 px swatch. A grabbed image is measured in
    // device pixels, so the position is multiplied by the ratio.
    const auto shownColour = [&] {
        return swatch->grab().toImage().pixelColor(16 * swatch->devicePixelRatioF(),
                                                   16 * swatch->devicePixelRatioF());
    };
    EXPECT_EQ(shownColour(), QColor("#3b82f6"));

    // Turned away with Escape: nothing changes.
    click(swatch);
    ColourChooser* chooser = manager->colourChooser();
    // The same chooser is used for the rest of the test. It is hidden and shown again, so the
    // pointer stays good between openings.
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->hexField()->text(), QStringLiteral("#3b82f6"));
    EXPECT_EQ(QApplication::focusWidget(), chooser->swatch(3)); // "Синий", the colour in use
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // The arrow chooses in the chooser at once, yet the panel's own colour changes only when the
    // chooser is finished, as the Escape below shows.
    EXPECT_EQ(chooser->colour(), QStringLiteral("#8b5cf6"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(manager->newColour(), QStringLiteral("#3b82f6"));
    EXPECT_EQ(QApplication::focusWidget(), swatch); // the keyboard goes back where it was

    // Chosen by its swatch and "Готово".
    click(swatch);
    // The colour turned away a moment ago is forgotten: the chooser starts from the panel's colour
    // and not from its own last state.
    EXPECT_EQ(chooser->colour(), QStringLiteral("#3b82f6")); // opens on the colour in use
    click(chooser->swatch(5));
    click(chooser->doneButton());
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(manager->newColour(), QStringLiteral("#ec4899"));
    EXPECT_EQ(shownColour(), QColor("#ec4899"));

    // Two columns are added without touching the swatch again, so a colour that fell back after
    // one addition would show in the second.
    for (const QString& name : {QStringLiteral("Один"), QStringLiteral("Два")}) {
        manager->nameField()->setText(name);
        QTest::keyClick(manager->nameField(), Qt::Key_Return);
    }
    EXPECT_EQ(columns()[3].color, "#ec4899");
    EXPECT_EQ(columns()[4].color, "#ec4899"); // the colour stays chosen

    // Any colour at all, typed in upper case and confirmed with Enter.
    click(swatch);
    chooser->hexField()->setFocus();
    // With the old code selected the typed one replaces it instead of being added to it.
    chooser->hexField()->selectAll();
    QTest::keyClicks(chooser->hexField(), QStringLiteral("#A1B2C3"));
    QTest::keyClick(chooser->hexField(), Qt::Key_Return);
    // The code is kept in lower case however it was typed.
    EXPECT_EQ(manager->newColour(), QStringLiteral("#a1b2c3"));

    // A fresh start forgets the name, the colour, the renaming and an open chooser.
    manager->nameField()->setText(QStringLiteral("Черновик"));
    click(chipButton(0, QStringLiteral("Бэклог")));
    click(swatch);
    // A drafted name, an unusual colour, an open renaming and an open chooser are all there at
    // this point, so one call has to clear the four together.
    manager->reset();
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_TRUE(manager->nameField()->text().isEmpty());
    EXPECT_EQ(manager->newColour(), QStringLiteral("#3b82f6"));
    EXPECT_EQ(manager->editingColumnId(), std::nullopt);
    EXPECT_EQ(manager->editField(), nullptr);
    // The title button is back under its old name: the renaming was dropped and not carried out.
    EXPECT_NE(manager->chipButton(0, QStringLiteral("Бэклог")), nullptr);
}

// Only the column whose dot was pressed takes the colour, in the shown project alone (the other
// project has a column under the same id), and only when "Готово" is pressed.
TEST_F(ColumnManagerTest, AChipsDotRecoloursItsColumn) {
    // Taken as a copy, so it still shows the old colours after the store has changed.
    const auto before = columns();
    QAbstractButton* dot = chipButton(0, kRecolour);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->toolTip(), kRecolour);
    EXPECT_EQ(dot->size(), QSize(12, 12));

    click(dot);
    ColourChooser* chooser = manager->colourChooser();
    ASSERT_NE(chooser, nullptr);
    // The one chooser serves both new columns and chips, so it has to be loaded with the colour of
    // the column whose dot was pressed.
    EXPECT_EQ(chooser->colour(), QStringLiteral("#64748b")); // the column's own
    click(chooser->swatch(0));
    click(chooser->cancelButton());
    // The swatch pressed before the cancel button changed the chooser alone; neither the columns
    // nor the log may know of it.
    EXPECT_EQ(columns(), before);
    EXPECT_TRUE(newRecords().empty());

    click(dot);
    chooser->hexField()->setText(QStringLiteral("#0f766e")); // as assistive technology sets it
    click(chooser->doneButton());
    // The whole list is compared with a copy in which one colour differs, so a change to another
    // column or field would fail.
    auto expected = before;
    expected[0].color = "#0f766e";
    EXPECT_EQ(columns(), expected);
    expectOnlyColumnsChanged("p1");
    // This column has the same id, "c1", and keeps its colour, so the change goes by project and
    // column together.
    EXPECT_EQ(project("p2")->columns[0].color, "#ef4444");
    EXPECT_EQ(newRecords(), std::vector<std::string>{"UPDATE_PROJECT"});
    // The same button object as before: the chip is updated in place, so a pointer to it survives
    // a recolouring.
    EXPECT_EQ(chipButton(0, kRecolour), dot); // the chip stayed, with its new colour
    EXPECT_EQ(dot->grab().toImage().pixelColor(6 * dot->devicePixelRatioF(),
                                               6 * dot->devicePixelRatioF()),
              QColor("#0f766e"));

    // A pinned column, and one being renamed, are recoloured too.
    click(chipButton(2, kRecolour));
    click(chooser->swatch(1));
    // Enter on a swatch finishes the chooser just as its done button does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(columns()[2].color, "#f59e0b");
    EXPECT_TRUE(columns()[2].pinned);
    click(chipButton(1, QStringLiteral("В работе")));
    click(chipButton(1, kRecolour));
    click(chooser->swatch(2));
    click(chooser->doneButton());
    EXPECT_EQ(columns()[1].color, "#22c55e");
    // The renaming begun before the colour change is still open, although the store handed the
    // panel a new project in between.
    EXPECT_EQ(manager->editingColumnId(), std::optional<std::string>("c2"));
}

// The chooser on its own: what the field accepts, how it shows what it does not, and the keys.
TEST_F(ColumnManagerTest, TheChooserTakesOnlyAColourAndGoesByKeys) {
    click(manager->swatch());
    ColourChooser* chooser = manager->colourChooser();
    ASSERT_NE(chooser, nullptr);
    QLineEdit* hex = chooser->hexField();
    EXPECT_EQ(hex->accessibleName(), QStringLiteral("Код цвета"));
    // Listed in the order of the swatches, so the index of a name is the index of its swatch.
    const QStringList names{QStringLiteral("Красный"),    QStringLiteral("Янтарный"),
                            QStringLiteral("Зелёный"),    QStringLiteral("Синий"),
                            QStringLiteral("Фиолетовый"), QStringLiteral("Розовый"),
                            QStringLiteral("Серый"),      QStringLiteral("Голубой")};
    // The loop reads `names` by swatch index, so the counts have to agree before it starts.
    ASSERT_EQ(chooser->swatchCount(), names.size());
    for (int i = 0; i < chooser->swatchCount(); ++i) {
        EXPECT_EQ(chooser->swatch(i)->accessibleName(), names[i]);
        EXPECT_EQ(chooser->swatch(i)->toolTip(), names[i]);
    }
    EXPECT_EQ(chooser->doneButton()->text(), QStringLiteral("Готово"));
    EXPECT_EQ(chooser->cancelButton()->text(), QStringLiteral("Отмена"));

    // Red ink: some pixel of the field close to red-400.
    const auto showsRed = [&] {
        const QImage image = hex->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limits are loose because glyph edges blend into the field's ground; one
                // clearly red pixel is enough.
                if (c.red() > 200 && c.green() < 140 && c.blue() < 140) {
                    return true;
                }
            }
        }
        return false;
    };
    // `colour` is what the chooser gives for the text and `red` says whether the field marks the
    // text as wrong.
    struct Case {
        QString text;
        QString colour; // empty: not a colour
        bool red;
    };
    // Spaces around the code and upper case are taken and tidied away; "#" and exactly six hex
    // digits are required. The empty field stands apart: it is no colour, so it cannot be
    // finished, but it is not marked red.
    for (const Case& c : std::vector<Case>{
             {QStringLiteral("#ABCDEF"), QStringLiteral("#abcdef"), false},
             {QStringLiteral(" #a1b2c3 "), QStringLiteral("#a1b2c3"), false},
             {QStringLiteral("#ef4444"), QStringLiteral("#ef4444"), false},
             {QString(), QString(), false},
             {QStringLiteral("#12345"), QString(), true},
             {QStringLiteral("123456"), QString(), true},
             {QStringLiteral("#12345g"), QString(), true},
             {QStringLiteral("#1234567"), QString(), true},
             {QStringLiteral("красный"), QString(), true},
         }) {
        hex->setText(c.text);
        EXPECT_EQ(chooser->colour(), c.colour) << c.text.toStdString();
        EXPECT_EQ(chooser->doneButton()->isEnabled(), !c.colour.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(showsRed(), c.red) << c.text.toStdString();
        // The field and the swatches are tied: setting the code of swatch 0 checks it, and any
        // other text in the table leaves it unchecked.
        EXPECT_EQ(chooser->swatch(0)->isChecked(), c.colour == QStringLiteral("#ef4444"))
            << c.text.toStdString();
    }

    // Enter cannot finish what is not a colour: the chooser waits.
    hex->setText(QStringLiteral("#12"));
    hex->setFocus();
    // Enter in the field is held back by the same rule that disables the done button.
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(manager->newColour(), QStringLiteral("#3b82f6"));

    // The arrows walk the grid of two rows of four and choose as they go; Tab leaves it.
    click(chooser->swatch(1));
    // A key and the index of the swatch that must have the focus after it.
    struct Step {
        Qt::Key key;
        int lands;
    };
    // The rows are 0 to 3 and 4 to 7. Down from 1 adds four and gives 5, and a second Down stays
    // there, as no row follows. Left and Right run through all eight in a ring, so Left from 0
    // lands on 7.
    for (const Step& step : std::vector<Step>{{Qt::Key_Down, 5},
                                              {Qt::Key_Down, 5},
                                              {Qt::Key_Right, 6},
                                              {Qt::Key_Up, 2},
                                              {Qt::Key_Left, 1},
                                              {Qt::Key_Left, 0},
                                              {Qt::Key_Left, 7}}) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), chooser->swatch(step.lands)) << step.lands;
        EXPECT_TRUE(chooser->swatch(step.lands)->isChecked());
        // A swatch carries its code as its accessible description, so this ties the field's text
        // to the swatch just reached.
        EXPECT_EQ(hex->text(), chooser->swatch(step.lands)->accessibleDescription());
    }
    // The walk ended on swatch 7, so Tab goes on to the field, then to the two buttons and round
    // to the first swatch without leaving the chooser.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), hex);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chooser->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chooser->doneButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chooser->swatch(0)); // round inside the chooser
    chooser->swatch(7)->setFocus();
    // Swatch 7 is still the chosen one from the walk, so Return takes its colour with no further
    // press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(manager->newColour(), QStringLiteral("#06b6d4"));
}

// A title that fits shows whole, measured to the fraction of a pixel; only one wider than the
// room is cut. The title's text begins 6 px after the dot.
TEST_F(ColumnManagerTest, ChipTitlesShowWholeWhenTheyFit) {
    // Short, single-letter and narrow-lettered titles and one far too long: fitting is a matter of
    // measured width and not of the number of letters.
    const std::vector<QString> titles{
        QStringLiteral("Столбец"),
        QStringLiteral("Столбец 1"),
        QStringLiteral("В процессе"),
        QStringLiteral("Ждёт проверки"),
        QStringLiteral("Й"),
        QStringLiteral("iiiiiiiiiiiii"),
        QStringLiteral("Очень длинное название столбца, которое в узкую панель не войдёт")};
    std::vector<state::Column> many;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        many.push_back({"t" + std::to_string(i), titles[i].toStdString(), "#3b82f6", false});
    }
    // Goes through the store, so the listener hands the seven columns to the panel.
    store.dispatch(UpdateProject{makeProject("p1", "Сайт", many)});
    // First at 1400 px, where even the long title has room, then at 360 px, where it has not.
    for (int narrow : {0, 1}) {
        window.resize(narrow ? 360 : 1400, 400);
        QApplication::processEvents();
        for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
            QAbstractButton* title = chipButton(i, titles[static_cast<std::size_t>(i)]);
            QAbstractButton* dot = chipButton(i, kRecolour);
            ASSERT_TRUE(title && dot);
            const qreal needed = QFontMetricsF(title->font()).horizontalAdvance(title->text());
            // Four pixels of the button are not room for the text, two of them lying before it. A
            // title needing 40.3 px is whole at a width of 45, which leaves 41, and cut at 44,
            // which leaves 40.
            const bool whole = title->width() - 4 >= needed;
            const bool last = i + 1 == static_cast<int>(titles.size());
            // The last title in the narrow window is the one case that may be cut; a title cut
            // without need fails just as one that should be cut and is not.
            EXPECT_EQ(whole, !(narrow && last)) << i << " " << title->width() << " " << needed;
            // The text starts 2 px inside its button, hence the 2 added to the button's left edge
            // before the dot's right edge is taken off.
            EXPECT_EQ(title->x() + 2 - (dot->x() + dot->width()), 6) << i;
        }
    }
}

TEST_F(ColumnManagerTest, RenamesByCheckMarkOrEnter) {
    // The second round works on the title the first one stored, so the old title is read from the
    // store and not written out.
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "check mark");
        const QString old = QString::fromStdString(columns()[1].title);
        click(chipButton(1, old));
        EXPECT_EQ(manager->editingColumnId(), "c2");
        QLineEdit* field = manager->editField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), old);
        EXPECT_EQ(field->width(), 112);
        EXPECT_EQ(QApplication::focusWidget(), field); // at once
        // In place of the title, the pin and the cross: the field, a check mark and a cross.
        EXPECT_EQ(manager->chipButton(1, old), nullptr);
        // The pin and the cross for removing give way to the field, so a column cannot be pinned
        // or removed from its chip in the middle of a renaming.
        EXPECT_EQ(manager->chipButton(1, kPin), nullptr);
        EXPECT_EQ(manager->chipButton(1, kRemove), nullptr);
        EXPECT_NE(manager->chipButton(1, kCancel), nullptr);

        const QString renamed = byEnter ? QStringLiteral("Ревью") : QStringLiteral("Проверка");
        field->clear();
        // The spaces before and after must not reach the stored title.
        typeKeys(field, QStringLiteral("  ") + renamed + QStringLiteral(" "));
        if (byEnter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            click(chipButton(1, kConfirm));
        }

        // Compares the whole column, so the id, colour and pin have to come through the renaming
        // unchanged.
        EXPECT_EQ(columns()[1], (state::Column{"c2", renamed.toStdString(), "#f59e0b", false}));
        EXPECT_EQ(columns()[0].title, "Бэклог");
        EXPECT_EQ(columns()[2].title, "Готово");
        expectOnlyColumnsChanged("p1");
        EXPECT_EQ(newRecords(), std::vector<std::string>{"UPDATE_PROJECT"});
        EXPECT_EQ(manager->editingColumnId(), std::nullopt);
        // The text of the finished edit is dropped along with the field, so it cannot turn up in
        // the next renaming.
        EXPECT_TRUE(manager->editText().isEmpty());
        EXPECT_EQ(manager->editField(), nullptr);
        // The keyboard goes back to the title it left.
        EXPECT_EQ(QApplication::focusWidget(), manager->chipButton(1, renamed));
    }
    EXPECT_EQ(project("p2")->columns[0].title, "Идеи");
}

// Tries both ways of confirming on a blank title and then both ways of giving up; none of the four
// may write to the store.
TEST_F(ColumnManagerTest, ABlankTitleKeepsEditingAndTheCrossOrEscapeGivesUp) {
    const auto before = project("p1");
    startRenaming(0, QStringLiteral("Бэклог"), QStringLiteral("   "));
    QTest::keyClick(manager->editField(), Qt::Key_Return);
    click(chipButton(0, kConfirm));
    EXPECT_EQ(manager->editingColumnId(), "c1");
    // The blank text stays as typed: it is neither trimmed nor replaced by the old title.
    EXPECT_EQ(manager->editText(), QStringLiteral("   "));
    EXPECT_EQ(project("p1"), before);

    // Still editing: the cross gives up this renaming, Escape the next one.
    manager->editField()->clear();
    typeKeys(manager->editField(), QStringLiteral("Новое"));
    // The first round closes the renaming left open above; the second has to open one of its own
    // before it can press Escape.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "cross");
        if (byEscape) {
            startRenaming(0, QStringLiteral("Бэклог"), QStringLiteral("Новое"));
        }
        if (byEscape) {
            QTest::keyClick(manager->editField(), Qt::Key_Escape);
        } else {
            click(chipButton(0, kCancel));
        }
        EXPECT_EQ(manager->editingColumnId(), std::nullopt);
        EXPECT_EQ(manager->editField(), nullptr);
        // The title button is found under the old name and has the keyboard, so giving up puts the
        // focus where it was before.
        EXPECT_EQ(QApplication::focusWidget(), manager->chipButton(0, QStringLiteral("Бэклог")));
    }
    EXPECT_EQ(project("p1"), before);
    EXPECT_TRUE(newRecords().empty());
}

TEST_F(ColumnManagerTest, WhatIsTypedAndEditedSurvivesSwitchingProjects) {
    manager->nameField()->setText(QStringLiteral("Черновик"));
    startRenaming(0, QStringLiteral("Бэклог"), QStringLiteral("Очередь"));

    // The other project has a column under the same id; the edit is not its.
    shown = "p2";
    // Changing `shown` does not reach the panel by itself; without a change of the store the
    // project has to be handed over here.
    manager->setProject(project("p2"));
    EXPECT_EQ(manager->editField(), nullptr);
    EXPECT_NE(manager->chipButton(0, QStringLiteral("Идеи")), nullptr);
    EXPECT_EQ(manager->nameField()->text(), QStringLiteral("Черновик"));
    // The edit is put aside and not dropped: no field is shown, yet the panel still remembers the
    // column. It has to remember the project as well, since "c1" exists in both.
    EXPECT_EQ(manager->editingColumnId(), "c1");

    // A change to the other project while it is shown leaves the edit alone.
    click(chipButton(1, kPin));
    EXPECT_TRUE(project("p2")->columns[1].pinned);
    // The pin made the listener hand over the second project again, and that must not end an edit
    // belonging to the first.
    EXPECT_EQ(manager->editingColumnId(), "c1");

    shown = "p1";
    manager->setProject(project("p1"));
    ASSERT_NE(manager->editField(), nullptr);
    // The typed text comes back, not the stored title.
    EXPECT_EQ(manager->editField()->text(), QStringLiteral("Очередь"));
    EXPECT_EQ(manager->nameField()->text(), QStringLiteral("Черновик"));
    QTest::keyClick(manager->editField(), Qt::Key_Return);
    // Return writes the text into the project where the edit began; the column of the same id in
    // the other project keeps its title.
    EXPECT_EQ(columns()[0].title, "Очередь");
    EXPECT_EQ(project("p2")->columns[0].title, "Идеи");

    // The column being renamed goes away elsewhere: the renaming ends with it.
    startRenaming(1, QStringLiteral("В работе"), QStringLiteral("Ещё"));
    // Stored projects are const, so the change is made on a copy and sent as a whole new project.
    // Index 1 is "c2", the column being renamed.
    auto changed = *project("p1");
    changed.columns.erase(changed.columns.begin() + 1);
    store.dispatch(UpdateProject{std::make_shared<const state::Project>(changed)});
    // The listener has handed over a project without that column, so there is nothing left to
    // rename and the edit is dropped.
    EXPECT_EQ(manager->editingColumnId(), std::nullopt);
    EXPECT_EQ(manager->editField(), nullptr);
    EXPECT_EQ(manager->chipCount(), 2);
}

TEST_F(ColumnManagerTest, ThePinToggleFlipsTheColumnHoweverItIsToggled) {
    EXPECT_NE(manager->chipButton(2, kUnpin), nullptr); // "Готово" is pinned
    EXPECT_TRUE(manager->chipButton(2, kUnpin)->isChecked());

    // Assistive technology toggles without a click.
    chipButton(0, kPin)->setChecked(true);
    // setChecked emits toggled but not clicked, so a panel that listened to clicks alone would
    // miss this change.
    EXPECT_TRUE(columns()[0].pinned);
    EXPECT_EQ(newRecords(), std::vector<std::string>{"UPDATE_PROJECT"});
    expectOnlyColumnsChanged("p1");

    // From the keyboard: the toggle keeps the keyboard, under its new name.
    QAbstractButton* toggle = chipButton(0, kUnpin);
    // The button's name follows the state: a pinned column offers to unpin, so the lookup under
    // the new name already shows that the chip was updated.
    ASSERT_NE(toggle, nullptr);
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(columns()[0].pinned);
    // Whether the chip keeps its button or makes another, the one under the new name has to have
    // the focus after the key.
    EXPECT_EQ(QApplication::focusWidget(), manager->chipButton(0, kPin));

    click(chipButton(2, kUnpin));
    EXPECT_FALSE(columns()[2].pinned);
    EXPECT_EQ(columns()[1], (state::Column{"c2", "В работе", "#f59e0b", false}));
    // Space and the click leave one record each, so reacting to a toggle does not set off a second
    // one.
    EXPECT_EQ(newRecords(), (std::vector<std::string>{"UPDATE_PROJECT", "UPDATE_PROJECT"}));
}

TEST_F(ColumnManagerTest, RemovingAColumnFirstFreesItsEntriesInEveryProject) {
    using test::EntryFields;
    // Four entries carry "c2" in different ways: two in the shown project, one archived in the
    // other project and one in the bin with no project. The column id alone decides, so all four
    // are freed; "e2" in "c1" is the one to leave alone.
    store.dispatch(SetEntries{{
        entry(EntryFields{.id = "e1",
                          .title = "Первая",
                          .content = "",
                          .pinned = true,
                          .projectId = "p1",
                          .columnId = "c2"}),
        entry(EntryFields{
            .id = "e2", .title = "Другая", .content = "", .projectId = "p1", .columnId = "c1"}),
        entry(EntryFields{.id = "e3",
                          .title = "Чужая",
                          .content = "",
                          .pinned = true,
                          .archived = true,
                          .projectId = "p2",
                          .columnId = "c2"}),
        entry(EntryFields{
            .id = "e4", .title = "В корзине", .content = "", .deleted = true, .columnId = "c2"}),
        entry(EntryFields{
            .id = "e5", .title = "Последняя", .content = "", .projectId = "p1", .columnId = "c2"}),
    }});
    // Copies the list of pointers. The entries behind them are const, so this keeps the old values
    // for the comparison below.
    const auto before = *store.state().entries;

    // From the keyboard: the cross now in its place takes the keyboard.
    QAbstractButton* cross = chipButton(1, kRemove);
    // The focus and Space stand for a user without a pointer; a mouse click would not show where
    // the keyboard goes when the button vanishes.
    cross->setFocus();
    QTest::keyClick(cross, Qt::Key_Space);

    // The entries are updated first and the project last, so no state in between has these entries
    // pointing at a column already gone.
    EXPECT_EQ(newRecords(),
              (std::vector<std::string>{"UPDATE_ENTRY", "UPDATE_ENTRY", "UPDATE_ENTRY",
                                        "UPDATE_ENTRY", "UPDATE_PROJECT"}));
    const auto& log = *store.state().crashLog; // newest first
    // Index 0 is the project's record, so the first entry updated stands at 4 and the last at 1,
    // in the order of the store.
    EXPECT_EQ(log[4]->details, "Обновлена запись: \"Первая\"");
    EXPECT_EQ(log[3]->details, "Обновлена запись: \"Чужая\"");
    EXPECT_EQ(log[2]->details, "Обновлена запись: \"В корзине\"");
    EXPECT_EQ(log[1]->details, "Обновлена запись: \"Последняя\"");

    const auto& after = *store.state().entries;
    ASSERT_EQ(test::ids(after), test::ids(before)); // nothing moves in the list
    // The same pointer as before, so this entry was not even rewritten with equal values.
    EXPECT_EQ(after[1], before[1]);                 // another column's entry is left alone
    // The positions of the four freed entries; position 1 is checked above.
    for (const std::size_t i : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(before[i]->id);
        EXPECT_EQ(after[i]->columnId, std::nullopt);
        // The pin is taken off together with the column; the project, the archive and bin marks,
        // the title and the creation time stay.
        EXPECT_FALSE(after[i]->pinned);
        EXPECT_GT(after[i]->updatedAt, before[i]->updatedAt);
        EXPECT_EQ(after[i]->projectId, before[i]->projectId);
        EXPECT_EQ(after[i]->archived, before[i]->archived);
        EXPECT_EQ(after[i]->deleted, before[i]->deleted);
        EXPECT_EQ(after[i]->title, before[i]->title);
        EXPECT_EQ(after[i]->createdAt, before[i]->createdAt);
    }

    ASSERT_EQ(columns().size(), 2u);
    EXPECT_EQ(columns()[0].id, "c1");
    EXPECT_EQ(columns()[1].id, "c3");
    expectOnlyColumnsChanged("p1");
    EXPECT_EQ(project("p2")->columns.size(), 2u);
    ASSERT_EQ(manager->chipCount(), 2);
    // "Готово" has moved up to index 1, and its cross takes the keyboard from the one that went
    // away.
    EXPECT_EQ(QApplication::focusWidget(), manager->chipButton(1, kRemove));

    // The last chip goes: the keyboard goes to the one before; the last of all, to the name.
    manager->chipButton(1, kUnpin)->setChecked(false);
    // The pin came off first because a pinned column is not removed, which the next test checks.
    manager->chipButton(1, kRemove)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // No chip is left at index 1, so the focus goes to the one before it.
    EXPECT_EQ(QApplication::focusWidget(), manager->chipButton(0, kRemove));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(manager->chipCount(), 0);
    EXPECT_TRUE(columns().empty());
    // With no chips left the name field is where the keyboard can go on.
    EXPECT_EQ(QApplication::focusWidget(), manager->nameField());
}

TEST_F(ColumnManagerTest, APinnedOrVanishedColumnIsNotRemoved) {
    store.dispatch(SetEntries{{
        entry({.id = "e1",
               .title = "В готовом",
               .content = "",
               .pinned = true,
               .projectId = "p1",
               .columnId = "c3"}),
        entry(
            {.id = "e2", .title = "В работе", .content = "", .projectId = "p1", .columnId = "c2"}),
    }});
    // Keeps the pointer to the list, so the comparison at the end tells whether the list was
    // replaced at all.
    const auto entries = store.state().entries;

    // The button is there on a pinned chip, but pressing it must change neither the column nor the
    // pinned entry in it.
    click(chipButton(2, kRemove)); // "Готово" is pinned

    // The store lost "В работе" while the panel still shows it.
    following = false;
    auto changed = *project("p1");
    changed.columns.erase(changed.columns.begin() + 1);
    store.dispatch(UpdateProject{std::make_shared<const state::Project>(changed)});
    // Takes the record of the test's own update out of the way, so the last check sees what the
    // press writes and nothing else.
    newRecords();
    const auto stored = project("p1");
    // The panel still shows three chips, so index 1 is "В работе". The press has to go by the
    // store, which no longer has that column.
    click(chipButton(1, kRemove));

    EXPECT_EQ(project("p1"), stored);
    // Not even "e2" is freed, although it still names the vanished column: the refusal comes
    // before any entry is touched.
    EXPECT_EQ(store.state().entries, entries);
    EXPECT_TRUE(newRecords().empty());
}

TEST_F(ColumnManagerTest, TabMeetsEveryControlInTheOrderShown) {
    manager->nameField()->setText(QStringLiteral("Свой"));
    QTest::keyClick(manager->nameField(), Qt::Key_Return); // a chip made after the others
    click(chipButton(1, QStringLiteral("В работе")));      // and one being renamed

    // The keyboard starts in the name field, so the first Tab has to reach the swatch and the
    // second the add button.
    std::vector<QWidget*> expected{manager->swatch(), manager->addButton()};
    // The second title is empty because that chip is being renamed and has no title button to
    // find.
    const QString titles[] = {QStringLiteral("Бэклог"), QString(), QStringLiteral("Готово"),
                              QStringLiteral("Свой")};
    // Four stops for each of the four chips, the one being renamed included, make 18 with the two
    // above. The chip added last has to come last in the Tab order.
    for (int i = 0; i < 4; ++i) {
        expected.push_back(chipButton(i, kRecolour)); // the dot stays while renaming
        if (i == 1) {
            expected.push_back(manager->editField());
            expected.push_back(chipButton(i, kConfirm));
            expected.push_back(chipButton(i, kCancel));
        } else {
            expected.push_back(chipButton(i, titles[i]));
            // "Готово" at index 2 is the pinned column, so its toggle goes by the other name.
            expected.push_back(chipButton(i, i == 2 ? kUnpin : kPin));
            expected.push_back(chipButton(i, kRemove));
        }
    }
    manager->nameField()->setFocus();
    std::vector<QWidget*> met;
    // The path is collected first and compared whole, so a failure shows the order that was met
    // and not just the first wrong step.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        met.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(met, expected);
}

TEST_F(ColumnManagerTest, ChipsWrapWithinThePanelAndItsHeightFollows) {
    // At 1400 px the chips have ample room; this height is the measure for the narrow window.
    const int wide = manager->height();
    window.resize(320, 400);
    // The resize reaches the layout through the event loop, so the new height is read after a turn
    // of it.
    QApplication::processEvents();
    const int narrow = manager->height();
    EXPECT_GT(narrow, wide);

    // The panel less its padding, 16 px at the sides and 12 px above and below; the chips may not
    // reach beyond it.
    const QRect inner = manager->rect().adjusted(16, 12, -16, -12);
    int lowest = 0;
    for (int i = 0; i < manager->chipCount(); ++i) {
        const QWidget* chip = manager->chip(i);
        // Positions are mapped into the panel, so the check holds whether or not the chips are its
        // direct children.
        const QRect placed(chip->mapTo(manager, QPoint()), chip->size());
        EXPECT_TRUE(inner.contains(placed)) << i;
        lowest = std::max(lowest, placed.bottom());
        // Compares with the earlier chips only, so each pair is looked at once: three chips give
        // three pairs.
        for (int j = 0; j < i; ++j) {
            const QWidget* other = manager->chip(j);
            EXPECT_FALSE(placed.intersects(QRect(other->mapTo(manager, QPoint()), other->size())));
        }
    }
    // bottom() is the last row a chip covers and height() - 1 the last row of the panel, so the
    // difference counts the rows below the chip. In a panel 100 px high the lowest chip would end
    // at 86, and 99 - 86 is 13.
    EXPECT_EQ(manager->height() - 1 - lowest, 12 + 1); // padding, then the bottom border
    // The third chip begins lower than the first, so the extra height comes from wrapping.
    EXPECT_GT(manager->chip(2)->y(), manager->chip(0)->y());
}

} // namespace
} // namespace quillary::ui

/*
 * Drives the date field and the project list with real key, mouse, wheel and accessibility events,
 * then compares the text shown with the day key stored. One fixture sets a bare date field between
 * two line edits, so that each test can enter it, type, and leave it by Tab. Its tests lean on one
 * rule: a day is stored as soon as the text is a valid date, and any other text gives way to the
 * last good day when the field is left. The second fixture opens the editor through the root
 * layout over a store, to show that a typed day reaches the saved entry and that the drop-down
 * list is painted dark to its edges.
 */
#include "ui/dialogs/EditorFields.h"

#include "EntryFixtures.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/frame/RootLayout.h"
#include "ui/theme/Button.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/ChoiceDialog.h"
#include "ui/widgets/MonthPopup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using Key = std::optional<std::string>;

// The share of the row's pixels that are near white.
double lightShare(const QImage& image, int y) {
    int light = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Lightness runs from 0 to 255, so 200 lets pale letters count along with a white surface.
        // Callers therefore compare the share with one half instead of asking for no light pixels.
        if (QColor(image.pixel(x, y)).lightness() > 200) {
            ++light;
        }
    }
    // Without the cast the integer division would give 0 for every row that is not light from end
    // to end.
    return static_cast<double>(light) / image.width();
}

// A date field between two other fields in a shown window, so that Tab leaves it.
class DateFieldTest : public ::testing::Test {
protected:
    // The three fields are made by their member initialisers before this body runs. Adding them to
    // the window's layout hands them to the window, and the order of adding is the Tab order the
    // tests rely on.
    DateFieldTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        styleDateField(field);
        window.show();
        // An ASSERT cannot be used in a constructor, because it returns from the function with an
        // expression, so a window that fails to appear is reported and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The line edit inside the date field holds the raw text, which can differ from the stored day
    // while a date is half typed or invalid.
    QLineEdit* text() const { return field->findChild<QLineEdit*>(); }
    // Into the field the way a person gets there: Tab from the field before it.
    void tabIn() {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        // An ASSERT leaves just this helper, not the test that called it, so a lost focus shows up
        // here first and then in the checks that follow.
        ASSERT_TRUE(field->hasFocus());
    }
    // Out past the calendar button, the field's second Tab stop.
    void tabOut() {
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), field->calendarButton());
        QTest::keyClick(field->calendarButton(), Qt::Key_Tab);
        ASSERT_TRUE(after->hasFocus());
    }
    // The keys go to the field itself, one press and release for each character, so the field sees
    // every state in between.
    void type(const QString& keys) { QTest::keyClicks(field, keys); }

    // Owns the three fields below once the constructor has laid them out, so nothing deletes them
    // by hand.
    QWidget window;
    QLineEdit* before = new QLineEdit;
    DateField* field = new DateField;
    QLineEdit* after = new QLineEdit;
};

// Each case stores a key, tabs in, types, and checks the key before and after leaving. With
// "1.5.2026" typed over 5 January the key is already "2026-05-01" while the text is unpadded; the
// zeros of "01.05.2026" are looked for after Tab.
TEST_F(DateFieldTest, TypedDatesAreStoredAsTheyAreTyped) {
    struct Case {
        const char* name;
        Key start;
        QString keys;
        Key stored;
        QString shown; // once the field is left
    };
    const std::vector<Case> cases = {
        {"from empty",
         {},
         QStringLiteral("20.12.2026"),
         "2026-12-20",
         QStringLiteral("20.12.2026")},
        {"dots come by themselves",
         {},
         QStringLiteral("20122026"),
         "2026-12-20",
         QStringLiteral("20.12.2026")},
        {"over a day, all selected", "2026-01-05", QStringLiteral("20.12.2026"), "2026-12-20",
         QStringLiteral("20.12.2026")},
        {"single digits", "2026-01-05", QStringLiteral("1.5.2026"), "2026-05-01",
         QStringLiteral("01.05.2026")},
        {"a leap day",
         {},
         QStringLiteral("29.02.2028"),
         "2028-02-29",
         QStringLiteral("29.02.2028")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setDayKey(c.start);
        tabIn(); // selects what is there, placeholder or day
        // Made after setDayKey, so the change that set up the case is not counted as one caused by
        // typing.
        QSignalSpy changes(field, &QDateEdit::dateChanged);
        type(c.keys);
        EXPECT_EQ(field->dayKey(), c.stored) << "stored while typing, before leaving";
        // A lower bound, because the text may pass through more than one valid date on its way to
        // the last.
        EXPECT_GE(changes.count(), 1);
        EXPECT_FALSE(field->showsInvalid());
        tabOut();
        EXPECT_EQ(text()->text(), c.shown);
        // Leaving rewrites the text in its full form, and that rewrite must not move the day.
        EXPECT_EQ(field->dayKey(), c.stored);
    }
}

TEST_F(DateFieldTest, ClearingTheTextMeansNoDay) {
    // The day is set again for each key, so the second pass has something to clear and does not
    // pass on the emptiness left by the first.
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        field->setDayKey(std::string("2026-12-20"));
        tabIn();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, key);
        EXPECT_EQ(field->dayKey(), Key());
        tabOut();
        // The placeholder is the line edit's real text here, not its placeholderText, which is why
        // the field has to tell it apart from typed input.
        EXPECT_EQ(text()->text(), QStringLiteral("дд.мм.гггг"));
    }
    // Backspace over the placeholder leaves no day, and typing starts from nothing.
    tabIn();
    QTest::keyClick(field, Qt::Key_Backspace);
    type(QStringLiteral("7"));
    // Had the placeholder stayed underneath, the digit would stand among its letters instead of
    // alone.
    EXPECT_EQ(text()->text(), QStringLiteral("7"));
    EXPECT_EQ(field->dayKey(), Key());
}

TEST_F(DateFieldTest, ADayThatDoesNotExistIsNeverStored) {
    // A day past the month's end, 29 February in a common year, day zero and month thirteen are no
    // dates at all. The last one is in the calendar, yet the field must refuse it in the same way.
    const std::vector<QString> typed = {
        QStringLiteral("31.02.2026"), QStringLiteral("29.02.2027"), QStringLiteral("00.01.2026"),
        QStringLiteral("15.13.2026"), QStringLiteral("01.01.1900"),
    };
    for (const QString& keys : typed) {
        SCOPED_TRACE(keys.toStdString());
        // Both ways of finishing an entry must restore the old day: leaving by Tab, and Enter. The
        // key is set afresh on each pass, so neither depends on the other.
        for (const bool byEnter : {false, true}) {
            field->setDayKey(std::string("2026-01-05"));
            tabIn();
            QSignalSpy changes(field, &QDateEdit::dateChanged);
            type(keys);
            EXPECT_EQ(text()->text(), keys) << "left as typed, to be mended";
            EXPECT_TRUE(field->showsInvalid());
            EXPECT_EQ(text()->palette().color(QPalette::Text), QColor(0xff, 0x65, 0x68))
                << "shown in red";
            EXPECT_EQ(field->dayKey(), Key("2026-01-05"));
            if (byEnter) {
                QTest::keyClick(field, Qt::Key_Return);
            } else {
                tabOut();
            }
            EXPECT_EQ(text()->text(), QStringLiteral("05.01.2026")) << "the last good day";
            EXPECT_FALSE(field->showsInvalid());
            EXPECT_NE(text()->palette().color(QPalette::Text), QColor(0xff, 0x65, 0x68));
            EXPECT_EQ(field->dayKey(), Key("2026-01-05"));
            // The spy covers the typing and the leaving, so this also rules out a wrong day that
            // was set for a moment and then put back.
            EXPECT_EQ(changes.count(), 0);
        }
    }
    // Half a date is not marked while it is being typed, and gives way on leaving too.
    tabIn();
    type(QStringLiteral("3.1"));
    EXPECT_FALSE(field->showsInvalid());
    tabOut();
    EXPECT_EQ(field->dayKey(), Key("2026-01-05"));
    EXPECT_EQ(text()->text(), QStringLiteral("05.01.2026"));
    // Letters and a fifth digit of the year do not go in at all.
    tabIn();
    type(QStringLiteral("1a2.x3.20261"));
    // The "a", the "x" and the last "1" are dropped, which leaves 12.3.2026. The month is not
    // padded yet because the field has not been left.
    EXPECT_EQ(text()->text(), QStringLiteral("12.3.2026"));
    EXPECT_EQ(field->dayKey(), Key("2026-03-12"));
}

TEST_F(DateFieldTest, TextSetThroughAccessibilityIsReadLikeTypedText) {
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Дата"));
    // Asked of the date field and not of its inner line edit, since the field is what assistive
    // tools find by name.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->textInterface(), nullptr);
    ASSERT_NE(edit->editableTextInterface(), nullptr);
    struct Case {
        QString text;
        Key stored;
    };
    // The cases run in order on one field with no reset between them. The third expects the
    // second's day to survive an impossible date, and the fourth clears the day by replacing the
    // text with nothing.
    const std::vector<Case> cases = {
        {QStringLiteral("07.03.2025"), "2025-03-07"},
        {QStringLiteral("20122026"), "2026-12-20"},
        {QStringLiteral("31.02.2026"), "2026-12-20"}, // not a day: the one before stays
        {QString(), {}},
        {QStringLiteral("01.01.2030"), "2030-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // All of the text replaced, as a screen reader or a speech tool does it.
        edit->editableTextInterface()->replaceText(0, edit->textInterface()->characterCount(),
                                                   c.text);
        EXPECT_EQ(field->dayKey(), c.stored);
    }
    edit->editableTextInterface()->replaceText(0, edit->textInterface()->characterCount(),
                                               QStringLiteral("31.02.2026"));
    EXPECT_TRUE(field->showsInvalid());
    EXPECT_EQ(field->dayKey(), Key("2030-01-01"));
    // The value read aloud is the text on the screen, even while the stored day is still 1 January
    // 2030.
    EXPECT_EQ(edit->text(QAccessible::Value), QStringLiteral("31.02.2026"));
}

TEST_F(DateFieldTest, UpAndDownStepADayAndTheWheelLeavesTheDayAlone) {
    field->setDayKey(std::string("2026-12-31"));
    tabIn();
    QTest::keyClick(field, Qt::Key_Up);
    // A step up from 31 December carries into the next month and year instead of wrapping within
    // December.
    EXPECT_EQ(field->dayKey(), Key("2027-01-01"));
    QTest::keyClick(field, Qt::Key_PageDown);
    // Page Down goes a whole month back, from 1 January 2027 to 1 December 2026.
    EXPECT_EQ(field->dayKey(), Key("2026-12-01"));
    field->clearDay();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->dayKey(), QDate::currentDate().toString(Qt::ISODate).toStdString())
        << "an empty field steps to today";
    const Key stepped = field->dayKey();
    // An angle delta of 120 is one notch of an ordinary wheel, turned upwards. A plain QDateEdit
    // would take it as a step of one day, so scrolling a form past the field could change the date
    // unnoticed.
    QWheelEvent wheel(QPointF(10, 10), field->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    EXPECT_EQ(field->dayKey(), stepped);
}

TEST_F(DateFieldTest, TheCalendarIsRussianAndStartsOnMonday) {
    EXPECT_EQ(MonthPopup::weekdays(), (QStringList{"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"}));
    struct Case {
        Key day;
        QString title;
        QDate firstCell;
    };
    const QDate today = QDate::currentDate();
    // The first cell is the Monday on or before the first of the month. 1 December 2026 is a
    // Tuesday, so the grid starts on 30 November; 1 February is a Sunday, so it starts six days
    // earlier, on 26 January; 1 June is itself a Monday and leads its own grid.
    const std::vector<Case> cases = {
        {"2026-12-20", QStringLiteral("Декабрь 2026"), QDate(2026, 11, 30)},
        {"2026-02-14", QStringLiteral("Февраль 2026"), QDate(2026, 1, 26)}, // starts on a Sunday
        {"2026-06-10", QStringLiteral("Июнь 2026"), QDate(2026, 6, 1)},     // on a Monday
        {"2026-05-09", QStringLiteral("Май 2026"), QDate(2026, 4, 27)},
        {{}, {}, {}}, // no day: today's month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day.value_or("no day"));
        field->setDayKey(c.day);
        field->openCalendar();
        MonthPopup* calendar = field->calendar();
        ASSERT_NE(calendar, nullptr);
        ASSERT_TRUE(calendar->isVisible());
        if (c.day) {
            EXPECT_EQ(calendar->title(), c.title);
            EXPECT_EQ(calendar->dayAt(0, 0), c.firstCell);
            EXPECT_EQ(calendar->selected().toString(Qt::ISODate).toStdString(), *c.day);
        } else {
            EXPECT_EQ(calendar->month(), today.month());
            EXPECT_EQ(calendar->year(), today.year());
            EXPECT_FALSE(calendar->selected().isValid());
        }
        // Six rows are shown whatever the month, and each must begin with a Monday.
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(calendar->dayAt(row, 0).dayOfWeek(), Qt::Monday);
        }
        // Closes the popup, so that the next case opens it afresh on its own day.
        QTest::keyClick(calendar, Qt::Key_Escape);
    }
    MonthPopup* calendar = field->calendar();
    // Drawn on the program's dark panel, not the platform's, with the chosen day filled.
    field->setDayKey(std::string("2026-12-20"));
    field->openCalendar();
    const QImage shot = calendar->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 4)), palette::slate800);
    // A light strip left by the platform's style would fill most of a row, while light digits
    // cover a small part of it.
    for (int y = 0; y < shot.height(); ++y) {
        ASSERT_LT(lightShare(shot, y), 0.5) << "row " << y;
    }
    // With 30 November in cell 0, 20 December is cell 20, which is row 2 and column 6 counted from
    // zero.
    EXPECT_EQ(calendar->dayAt(2, 6), QDate(2026, 12, 20));
    EXPECT_EQ(QColor(shot.pixel(calendar->cellRect(2, 6).topLeft() + QPoint(5, 5))),
              palette::accent);
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_EQ(calendar->previousButton()->toolTip(), QStringLiteral("Предыдущий месяц"));
    EXPECT_EQ(calendar->nextButton()->toolTip(), QStringLiteral("Следующий месяц"));
    EXPECT_EQ(calendar->nextButton()->accessibleName(), QStringLiteral("Следующий месяц"));
}

TEST_F(DateFieldTest, ADayIsPickedByKeysOrTheMouse) {
    field->setDayKey(std::string("2026-12-20"));
    tabIn();
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    MonthPopup* calendar = field->calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->current(), QDate(2026, 12, 20));
    // Right a day, down a week, a month on: 28.01.2027.
    QTest::keyClick(calendar, Qt::Key_Right);
    QTest::keyClick(calendar, Qt::Key_Down);
    QTest::keyClick(calendar, Qt::Key_PageDown);
    EXPECT_EQ(calendar->title(), QStringLiteral("Январь 2027"));
    EXPECT_EQ(field->dayKey(), Key("2026-12-20")) << "nothing is set before the pick";
    QTest::keyClick(calendar, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(field->dayKey(), Key("2027-01-28"));
    EXPECT_EQ(text()->text(), QStringLiteral("28.01.2027"));
    EXPECT_TRUE(field->hasFocus()) << "the keyboard comes back to the field";

    // Escape closes and changes nothing.
    QTest::keyClick(field, Qt::Key_F4);
    // The popup is kept and shown again, so the pointer taken at the first opening still serves.
    ASSERT_TRUE(calendar->isVisible());
    QTest::keyClick(calendar, Qt::Key_Left);
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(field->dayKey(), Key("2027-01-28"));
    EXPECT_TRUE(field->hasFocus());

    // The chevron opens it for the mouse; the arrows turn the month, a click picks.
    const QPoint chevron(field->width() - 12, field->height() / 2);
    // Asks which child lies under the point, 12 pixels from the right edge. If the line edit
    // reached that far it would take the click meant for the button.
    ASSERT_EQ(field->childAt(chevron), field->calendarButton()) << "the text ends before it";
    QTest::mouseClick(field->calendarButton(), Qt::LeftButton);
    ASSERT_TRUE(calendar->isVisible());
    QTest::mouseClick(calendar->previousButton(), Qt::LeftButton);
    EXPECT_EQ(calendar->title(), QStringLiteral("Декабрь 2026"));
    // Row 1, column 2 is cell 9, and nine days after 30 November is 9 December.
    QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->cellRect(1, 2).center());
    EXPECT_EQ(field->dayKey(), Key("2026-12-09")); // the second row's Wednesday
}

// The editor opened by the real root layout, with a long list of projects.
class EditorFieldsInTheEditorTest : public ::testing::Test {
protected:
    // The store is filled before the window is shown, and the editor is opened last, on the entry
    // as the store holds it.
    EditorFieldsInTheEditorTest()
        : root(store) {
        store.dispatch(SetLoading{false});
        std::vector<state::ProjectPtr> projects;
        for (int i = 1; i <= 40; ++i) {
            state::Project p;
            p.id = "p" + std::to_string(i);
            p.title = "Проект " + std::to_string(i);
            projects.push_back(std::make_shared<const state::Project>(std::move(p)));
        }
        store.dispatch(SetProjects{std::move(projects)});
        store.dispatch(SetEntries{{test::entry({.id = "e1", .title = "Запись", .content = ""})}});
        root.resize(1400, 1000);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
        root.onEdit(*store.state().entries->front());
    }
    // Valid while an editor is open: the root layout returns null once it has closed, so tests
    // that close it ask root.editor() first.
    EntryEditor& editor() { return *root.editor(); }

    // Declared before the root layout, which is built on it, so that it is also destroyed after
    // it.
    state::AppProvider store;
    RootLayout root;
};

TEST_F(EditorFieldsInTheEditorTest, ATypedDateIsAChangeAndAnInvalidOneIsNot) {
    DateField* field = editor().dateField();
    // Focus by the Tab reason is what selects the present text, so that the typed date replaces
    // it.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QStringLiteral("31.02.2026"));
    editor().button(QStringLiteral("Закрыть"))->click();
    EXPECT_EQ(root.editor(), nullptr) << "a day that does not exist changed nothing";

    root.onEdit(*store.state().entries->front());
    // The first editor is gone after closing, so the field has to be fetched again from the new
    // one.
    field = editor().dateField();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QStringLiteral("20.12.2026"));
    // This time the day did change, so closing asks a question and the editor stays until it is
    // answered.
    editor().button(QStringLiteral("Закрыть"))->click();
    ASSERT_NE(root.editor(), nullptr);
    ChoiceDialog* question = editor().question();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->isVisible());
    QTest::mouseClick(question->acceptButton(), Qt::LeftButton);
    // Lets the event loop run for a moment, so that work put off by the click is done before the
    // store is read.
    QTest::qWait(20);
    EXPECT_EQ(store.state().entries->front()->scheduledDate, Key("2026-12-20"));
}

TEST_F(EditorFieldsInTheEditorTest, ALongProjectListDropsWithoutALightStrip) {
    QComboBox* list = editor().projectList();
    ASSERT_EQ(list->count(), 41); // "Без проекта" and the forty
    // The top, the middle and the end of the list, because the popup is scrolled differently for
    // each, and a strip may show at one edge alone.
    for (const int current : {0, 20, 40}) {
        SCOPED_TRACE(current);
        list->setCurrentIndex(current);
        list->showPopup();
        QTest::qWait(50);
        // The view sits inside a separate popup window. Grabbing that window takes in its frame
        // and margins, where a strip would appear.
        QWidget* popup = list->view()->window();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_LT(popup->height(), 400) << "ten rows at a time, not the whole screen";
        const QImage image = popup->grab().toImage();
        QDir().mkpath(QStringLiteral(QUILLARY_GALLERY_DIR));
        // Keeps a picture for each position, named by the chosen index, to look at when a row
        // fails below.
        image.save(QStringLiteral(QUILLARY_GALLERY_DIR "/editor-project-list-%1.png").arg(current));
        for (int y = 0; y < image.height(); ++y) {
            // Light letters take some of a row; a strip of the platform's surface, all of it.
            ASSERT_LT(lightShare(image, y), 0.5) << "row " << y << " of " << image.height();
        }
        list->hidePopup();
    }
}

} // namespace
} // namespace quillary::ui

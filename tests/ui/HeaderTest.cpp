/*
 * Drives the window's header inside a real root layout over a real store and checks the outcome in
 * the store's state, in the widgets and in the toast. The fixture ends the loading phase first,
 * since the layout has no header before that. Tests then press buttons found by their visible
 * label, send key, mouse and drag events, or dispatch actions straight into the store to set a
 * scene. Store state is read right after a press, while rebuilt tag pills, toast positions and
 * finished imports are looked at after the event loop has run.
 */
#include "ui/frame/Header.h"

#include "state/Reducer.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/NewProjectDialog.h"
#include "ui/frame/HeaderParts.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Styles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// Sets just the id, title and archived flag and leaves the other fields at their defaults. The
// result is a shared pointer to a const project, the form in which SetProjects takes its list.
state::ProjectPtr project(std::string id, std::string title, bool archived = false) {
    state::Project p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.archived = archived;
    return std::make_shared<const state::Project>(std::move(p));
}

// Types any text, Cyrillic included, as key presses carrying it.
void typeText(QWidget* widget, const QString& text) {
    // Key code 0 names no key, so the receiving field has to take the character from the event's
    // text. sendEvent delivers synchronously: when this returns, the widget has handled each press
    // and a test can read the result at once. One event goes out per UTF-16 unit, so a character
    // outside the basic plane would arrive as two halves.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// The header and the views are made while the journal is read, but the window takes them in
// only once it is there: until then it holds the loading screen and nothing else.
TEST(RootLayoutLoadingTest, NoHeaderOrViewIsPresentUntilTheJournalIsLoaded) {
    // A new store counts as still loading, so nothing has to be dispatched to get the loading
    // screen.
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QTest::qWait(50); // time for everything built behind the loading screen
    EXPECT_EQ(root.header(), nullptr);
    // header() could return null while a Header already hangs somewhere in the widget tree.
    // findChildren searches all levels, so this catches one that was added but not yet announced.
    EXPECT_TRUE(root.findChildren<Header*>().isEmpty());
    // Hidden direct children are allowed, but a visible one has to be the loading screen. The
    // class is matched by its qualified name through the meta-object, so its header need not be
    // included.
    for (const auto* child : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(!child->isVisible() || child->inherits("quillary::ui::LoadingScreen"))
            << child->metaObject()->className();
    }

    // The event loop does not run between this dispatch and the checks below, so the header must
    // be in place and visible by the time dispatch returns.
    store.dispatch(SetLoading{false});
    ASSERT_NE(root.header(), nullptr);
    EXPECT_TRUE(root.header()->isVisible());
    EXPECT_NE(root.header()->button(QStringLiteral("Создать")), nullptr);
}

// The real root layout on a loaded store, in a window of the program's size.
class HeaderTest : public ::testing::Test {
protected:
    // Loading ends before the window is shown, so every test starts with the header present. The
    // exposure check is an EXPECT because gtest's fatal assertions return from the function and
    // cannot be used in a constructor.
    HeaderTest()
        : root(store) {
        store.dispatch(SetLoading{false});
        root.resize(1400, 1000);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    // Dereferences without a check. That holds because the constructor has already ended loading;
    // before it, root.header() is null.
    Header& header() { return *root.header(); }
    // Presses the button from code, without a pointer, so it works even on a button that something
    // else covers; tests about what lies on top must use mouse events instead. A failed ASSERT
    // leaves just this helper: the failure is recorded, but the calling test goes on.
    void click(const QString& label) {
        QAbstractButton* button = header().button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
    }
    // Goes the whole way through the tag adder: opens it, types the name and confirms with Return.
    // The field has to be visible before typing, since it appears with the press of the add
    // button. Whether the tag was taken is for the caller to check.
    void typeTag(const QString& text) {
        click(QStringLiteral("+ тег"));
        ASSERT_TRUE(header().tagField()->isVisible());
        typeText(header().tagField(), text);
        QTest::keyClick(header().tagField(), Qt::Key_Return);
    }

    // Declared before root because members are built in order and destroyed in reverse: the layout
    // is constructed with the store and must be gone before it.
    state::AppProvider store;
    RootLayout root;
};

// The entries view comes last in the table so that pressing its button is a real switch from
// another view. For each button both the stored view name and the view actually routed to are
// compared, as the two can differ.
TEST_F(HeaderTest, ViewSwitchingMarksTheCurrentView) {
    const std::vector<std::pair<QString, std::string>> cases = {
        {QStringLiteral("Календарь"), "calendar"}, {QStringLiteral("Проекты"), "projects"},
        {QStringLiteral("Архив"), "archive"},      {QStringLiteral("Корзина"), "trash"},
        {QStringLiteral("Журнал"), "crashlog"},    {QStringLiteral("Записи"), "entries"}};
    for (const auto& [label, view] : cases) {
        click(label);
        EXPECT_EQ(store.state().view, view);
        EXPECT_EQ(root.routedView().toStdString(), view);
    }
    // A view name nobody knows is shown as the entries view. The entries button, pressed last in
    // the loop above, must then have no accessible description, even though its view is the one on
    // screen.
    store.dispatch(SetView{"somewhere"});
    EXPECT_EQ(root.routedView(), QStringLiteral("entries"));
    EXPECT_TRUE(header().button(QStringLiteral("Записи"))->accessibleDescription().isEmpty());
}

// The spaces on both sides have to reach the store. Trimming on the way would also disturb typing,
// since a space between two words is at the end of the text when it is typed.
TEST_F(HeaderTest, SearchPassesTheTextAsTyped) {
    typeText(header().searchBox(), QStringLiteral(" а "));
    EXPECT_EQ(store.state().searchQuery, " а ");
}

// A second press on the active tag clears the filter, and the button for all tags clears it
// whichever tag was set. No filter is nullopt, which is distinct from an empty tag name.
TEST_F(HeaderTest, TagPillsToggleTheFilter) {
    click(QStringLiteral("#идеи"));
    EXPECT_EQ(store.state().activeTag, "идеи");
    EXPECT_TRUE(header().tagPill(QStringLiteral("#идеи"))->isActive());
    click(QStringLiteral("#идеи"));
    EXPECT_EQ(store.state().activeTag, std::nullopt);
    click(QStringLiteral("#работа"));
    click(QStringLiteral("Все"));
    EXPECT_EQ(store.state().activeTag, std::nullopt);
}

// A typed name is trimmed and lower-cased, Cyrillic included, before it is compared or stored. So
// " Идеи " becomes "идеи" and meets a tag that is already there, while "  Мой Тег " is stored as
// "мой тег". A refused duplicate still closes the adder and leaves the custom list empty.
TEST_F(HeaderTest, CustomTagsAreAddedCheckedAndRemoved) {
    typeTag(QStringLiteral(" Идеи "));
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Тег уже существует"));
    EXPECT_EQ(root.toast()->type(), QStringLiteral("warn"));
    EXPECT_TRUE(store.state().customTags->empty());
    EXPECT_FALSE(header().tagField()->isVisible());

    typeTag(QStringLiteral("  Мой Тег "));
    EXPECT_EQ(*store.state().customTags, std::vector<std::string>{"мой тег"});
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Тег \"#мой тег\" добавлен"));
    QTest::qWait(0); // the row is rebuilt
    // Looked up after the wait, because the pill does not exist until the row is rebuilt. The same
    // pointer is used again after the filter press below, so changing the active tag must not
    // replace the pills at once.
    TagPill* pill = header().tagPill(QStringLiteral("#мой тег"));
    ASSERT_NE(pill, nullptr);
    pill->click();
    EXPECT_EQ(store.state().activeTag, "мой тег");

    ASSERT_NE(pill->removeBadge(), nullptr);
    pill->removeBadge()->click();
    EXPECT_TRUE(store.state().customTags->empty());
    EXPECT_EQ(store.state().activeTag, "мой тег"); // left as it was
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Тег \"#мой тег\" удалён"));

    // Escape closes the adder and forgets the text; an empty name adds nothing.
    click(QStringLiteral("+ тег"));
    // Latin text, so QTest's own keyClicks will do here. Return is not pressed: Escape has to drop
    // text that was never confirmed.
    QTest::keyClicks(header().tagField(), QStringLiteral("x"));
    QTest::keyClick(header().tagField(), Qt::Key_Escape);
    EXPECT_FALSE(header().tagField()->isVisible());
    EXPECT_TRUE(header().tagField()->text().isEmpty());
    // Three spaces trim to an empty name. Return is pressed on it all the same, and the custom
    // list must stay empty.
    typeTag(QStringLiteral("   "));
    EXPECT_TRUE(store.state().customTags->empty());
}

// The toast is above everything, an open list and the layer that catches clicks beside it
// included: its close button takes the click, and the list stays open.
TEST_F(HeaderTest, TheToastStaysAboveAnOpenMenu) {
    root.showToast(QStringLiteral("Тег уже существует"), QStringLiteral("warn"));
    click(QStringLiteral("Создать"));
    ASSERT_TRUE(header().createList()->isOpen());
    // Gives any movement of the toast or the list time to end, as the lines below read positions
    // on the screen.
    QTest::qWait(300);
    QAbstractButton* close = root.toast()->closeButton();
    const QPoint at = close->mapTo(&root, close->rect().center());
    // childAt gives the topmost visible child at a point, which is what a real pointer would hit.
    // Calling click() on the button would succeed even under the list's layer and prove nothing.
    EXPECT_EQ(root.childAt(at), close);
    // mouseClick sends to the widget it is given and does no hit test of its own, so the receiver
    // is taken from childAt. The position is in the receiver's own coordinates.
    QTest::mouseClick(root.childAt(at), Qt::LeftButton, {}, close->rect().center());
    EXPECT_FALSE(root.toast()->isVisible());
    EXPECT_TRUE(header().createList()->isOpen());

    // Shown while the list is open, it is above it too.
    root.showToast(QStringLiteral("Экспорт JSON выполнен"), QStringLiteral("info"));
    // The order is now reversed: the list was open first and the toast, hidden by its close
    // button, comes back over it. The button pointer from before is still good, since the toast
    // reuses its widgets for a new message.
    QTest::qWait(300);
    EXPECT_EQ(root.childAt(close->mapTo(&root, close->rect().center())), close);
}

// The remove badge overlaps the pill's top-right corner by 4 px and is drawn whole; the pointer
// can go onto the part beyond the pill and press it there.
TEST_F(HeaderTest, TheRemoveBadgeIsWholeOverThePillsCorner) {
    // Added straight through the store, as the adder is not the subject here. A custom tag is
    // needed because its pill carries a remove badge.
    store.dispatch(AddCustomTag{"api"});
    QTest::qWait(0);
    TagPill* pill = header().tagPill(QStringLiteral("#api"));
    ASSERT_NE(pill, nullptr);
    QAbstractButton* badge = pill->removeBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    // The badge appears with the pointer over the pill, so the pointer goes to the middle of it,
    // well away from the corner where the badge will be.
    QTest::mouseMove(pill, pill->rect().center());
    QTest::qWait(50);
    ASSERT_TRUE(badge->isVisible());
    // Both boxes are mapped into the root's coordinates, so they can be compared whatever widgets
    // the pill and the badge have as parents.
    const QRect pillBox(pill->mapTo(&root, QPoint(0, 0)), pill->size());
    const QRect badgeBox(badge->mapTo(&root, QPoint(0, 0)), badge->size());
    EXPECT_EQ(badgeBox.size(), QSize(14, 14));
    // QRect::right() is the last column inside, for both boxes alike, so the difference is exact.
    // A pill whose right is 159 and top is 50 has its badge in columns 150 to 163 and rows 46 to
    // 59: 10 columns over the pill and 4 beyond it.
    EXPECT_EQ(badgeBox.right(), pillBox.right() + 4);
    EXPECT_EQ(badgeBox.top(), pillBox.top() - 4);
    // Qt clips a child widget to its parent's rectangle, so a badge placed inside the pill would
    // lose its outer strip. The visible region equals the full rectangle when no ancestor cuts it
    // and no sibling covers it.
    EXPECT_EQ(badge->visibleRegion(), QRegion(badge->rect())) << "nothing of it is cut off";

    // The badge is 14 px square, so its top-right pixel is (13, 0) and this point is (11, 2). With
    // the 4 px overhang that lies 2 px right of the pill's last column and 2 px above its top row.
    const QPoint beyond = badge->rect().topRight() + QPoint(-2, 2); // outside the pill
    ASSERT_FALSE(pillBox.contains(badge->mapTo(&root, beyond)));
    // Going here takes the pointer off the pill. The badge must not hide on that, or the part that
    // sticks out could never be pressed; the wait leaves time for a late hide to show itself.
    QTest::mouseMove(badge, beyond);
    QTest::qWait(50);
    ASSERT_TRUE(badge->isVisible()) << "still there under the pointer";
    QTest::mouseClick(badge, Qt::LeftButton, {}, beyond);
    EXPECT_TRUE(store.state().customTags->empty());
}

// A file dragged in from outside changes nothing, whatever text form comes with it; plain
// text dragged on its own still lands.
TEST_F(HeaderTest, FilesDraggedFromOutsideAreRefused) {
    // Opens the adder so that the tag field is visible as well and both fields can go through the
    // same loop.
    click(QStringLiteral("+ тег"));
    for (QLineEdit* field : {header().searchBox(), header().tagField()}) {
        ASSERT_TRUE(field->isVisible());
        // Carries the file as a URL and its path as text. A field that looked just for text would
        // find some and take the drop, so the presence of URLs has to decide.
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/заметки.txt"))});
        file.setText(QStringLiteral("/tmp/заметки.txt"));
        const QPoint at = field->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &file,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        EXPECT_FALSE(enter.isAccepted());
        // The drop is sent although the enter was refused, which a real drag would not do. This
        // way the drop is checked on its own and does not lean on the enter having been turned
        // down.
        QDropEvent drop(at, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_EQ(store.state().searchQuery, "");

    // The counterpart with no URLs: refusing files must not turn into refusing all drags.
    QMimeData text;
    text.setText(QStringLiteral("поиск"));
    QDragEnterEvent enter(header().searchBox()->rect().center(), Qt::CopyAction, &text,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header().searchBox(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "text alone is still taken";
}

// Opened with the pointer, a list shows no focus ring (its first item still has the focus for
// the keys); opened with the keyboard it does. A press on the list's own padding keeps it open.
// It casts a shadow on what lies below it.
TEST_F(HeaderTest, MenusKnowHowTheyWereOpened) {
    auto* sort = header().button(QStringLiteral("Сначала новые"));
    ASSERT_NE(sort, nullptr);
    // Taken before the list opens, as the baseline for the shadow comparison further down.
    const QImage before = root.grab().toImage();
    // A mouse event instead of the click helper, because the list has to see that the pointer
    // opened it; that is what decides whether the focus ring is shown.
    QTest::mouseClick(sort, Qt::LeftButton);
    PopupList* list = header().sortList();
    ASSERT_TRUE(list->isOpen());
    // The first button found in the list is its first item. It is cast to FlatButton to ask about
    // the ring, which QAbstractButton knows nothing of.
    auto* first = qobject_cast<FlatButton*>(list->findChild<QAbstractButton*>());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->showsFocusRing());
    // Tab may move the focus to another item, so the ring is looked for on whatever widget has the
    // focus afterwards.
    QTest::keyClick(first, Qt::Key_Tab);
    auto* focused = qobject_cast<FlatButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->showsFocusRing()) << "the keys bring the ring back";

    // Two points that belong to the list but to none of its items: near the top-left corner and 2
    // px above the bottom edge. Neither may count as a click beside the list.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(2, 2)); // the padding
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, list->height() - 2));
    EXPECT_TRUE(list->isOpen());

    // Just below the list the window is darker than it was; far away it is as it was.
    const QImage shaded = root.grab().toImage();
    // Adds red, green and blue over 21 pixels in a row, from 10 left of the point to 10 right of
    // it; pure white gives 21 * 765 = 16065. A sum over a strip depends less on a single pixel
    // than one sample would. Points need at least 10 px of room on either side to stay inside the
    // image.
    const auto brightness = [](const QImage& image, QPoint at) {
        int sum = 0;
        for (int dx = -10; dx <= 10; ++dx) {
            const QRgb pixel = image.pixel(at + QPoint(dx, 0));
            sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        }
        return sum;
    };
    // 8 px under the list's lower edge and centred on it: outside the list, yet close enough for
    // its shadow to reach.
    const QPoint below = list->mapTo(&root, QPoint(list->width() / 2, list->height() + 8));
    EXPECT_LT(brightness(shaded, below), brightness(before, below)) << "no shadow";
    // Near the window's opposite corner the brightness must be equal, not just similar. This tells
    // a shadow round the list from a layer that dims the whole window.
    const QPoint far(root.width() - 20, root.height() - 20);
    EXPECT_EQ(brightness(shaded, far), brightness(before, far));

    list->close();
    // Now the keyboard way: focus arrives as if by Tab and Space does the pressing. The item
    // pointer from the first opening is used again, so the list has to keep its items between
    // openings.
    sort->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sort, Qt::Key_Space);
    ASSERT_TRUE(list->isOpen());
    EXPECT_TRUE(first->hasFocus());
    EXPECT_TRUE(first->showsFocusRing());
}

// Follows each menu from opening to its effect. Choosing a sort order changes the store and closes
// the list, and the sort button then bears the chosen order as its label. The create menu opens
// the editor or the project dialog, whose own buttons must clear the matching flag in the root's
// state.
TEST_F(HeaderTest, MenusOpenCloseAndAct) {
    click(QStringLiteral("Сначала новые"));
    ASSERT_TRUE(header().sortList()->isOpen());
    click(QStringLiteral("А → Я"));
    EXPECT_EQ(store.state().sortMode, "az");
    EXPECT_FALSE(header().sortList()->isOpen());
    EXPECT_EQ(header().button(QStringLiteral("А → Я"))->isVisible(), true); // the sort button

    // A click beside an open list closes it and reaches nothing under it.
    click(QStringLiteral("Создать"));
    ASSERT_TRUE(header().createList()->isOpen());
    // Sent to the layer itself, which lies under the list and over the rest of the window and
    // catches clicks that miss the list.
    QTest::mouseClick(header().createList()->layer(), Qt::LeftButton, {}, QPoint(5, 500));
    EXPECT_FALSE(header().createList()->isOpen());

    click(QStringLiteral("Создать"));
    click(QStringLiteral("Новая запись"));
    EXPECT_TRUE(root.rootState().editorOpen);
    // No edited entry means the editor is writing a new one, not changing an existing one.
    EXPECT_FALSE(root.rootState().editedEntry);
    ASSERT_NE(root.editor(), nullptr);
    root.editor()->button(QStringLiteral("Закрыть"))->click();
    EXPECT_FALSE(root.rootState().editorOpen);
    click(QStringLiteral("Создать"));
    click(QStringLiteral("Новый проект"));
    EXPECT_TRUE(root.rootState().newProjectOpen);
    ASSERT_NE(root.newProjectDialog(), nullptr);
    root.newProjectDialog()->button(QStringLiteral("Отмена"))->click();
    EXPECT_FALSE(root.rootState().newProjectOpen);
}

// The row needs the projects view and at least one project that is not archived; either alone
// leaves it hidden. Of the two projects added here, "p1" gets a tab and the archived "p2" gets
// none. Leaving the view hides the row again even though the project is still there.
TEST_F(HeaderTest, ProjectTabsOnlyForLiveProjectsInTheProjectsView) {
    EXPECT_FALSE(header().projectRow()->isVisible());
    store.dispatch(SetView{"projects"});
    EXPECT_FALSE(header().projectRow()->isVisible()); // no project yet
    store.dispatch(SetProjects{{project("p1", "Сайт"), project("p2", "Старый", true)}});
    EXPECT_TRUE(header().projectRow()->isVisible());
    click(QStringLiteral("Сайт"));
    EXPECT_EQ(store.state().activeProjectId, "p1");
    EXPECT_EQ(header().button(QStringLiteral("Старый")), nullptr);
    store.dispatch(SetView{"entries"});
    EXPECT_FALSE(header().projectRow()->isVisible());
}

// Thirty projects do not fit: the row scrolls sideways under the theme's thin bar, and the tabs
// keep their full height; with a few, no bar and no room for one.
TEST_F(HeaderTest, ManyProjectTabsScrollUnderTheThemesThinBar) {
    store.dispatch(SetView{"projects"});
    std::vector<state::ProjectPtr> projects;
    for (int i = 1; i <= 30; ++i) {
        projects.push_back(project("p" + std::to_string(i), "Проект номер " + std::to_string(i)));
    }
    // Thirty first and two afterwards in the same window, so the second round also shows that the
    // bar and the room it took go away once the tabs fit.
    for (const std::size_t count : {std::size_t{30}, std::size_t{2}}) {
        store.dispatch(SetProjects{std::vector<state::ProjectPtr>(
            projects.begin(), projects.begin() + static_cast<std::ptrdiff_t>(count))});
        // Lets the new tabs be laid out and the bar be shown or hidden before sizes are read.
        QTest::qWait(20);
        auto* row = qobject_cast<QScrollArea*>(header().projectRow());
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isVisible());
        QScrollBar* bar = row->horizontalScrollBar();
        EXPECT_EQ(bar->isVisible(), count == 30) << count;
        EXPECT_EQ(bar->styleSheet(), theme::scrollBarStyle());
        if (bar->isVisible()) {
            EXPECT_LE(bar->height(), 8);
        }
        QAbstractButton* tab = header().button(QStringLiteral("Проект номер 1"));
        ASSERT_NE(tab, nullptr);
        // A bar that took its space from the tabs would squeeze them below their size hint.
        EXPECT_EQ(tab->height(), tab->sizeHint().height()) << count;
        // Maps the tab's lower edge into the row. A y equal to the tab's height is one past its
        // last pixel, so being equal to the viewport's height still fits.
        EXPECT_LE(tab->mapTo(row, QPoint(0, tab->height())).y(), row->viewport()->height())
            << "nothing of the tab under the bar";
        // The row is exactly the viewport plus the bar if there is one. With two tabs this rules
        // out an empty strip kept for a bar that is not shown.
        EXPECT_EQ(row->height(),
                  row->viewport()->height() + (bar->isVisible() ? bar->height() : 0));
    }
}

// Exports, a rejected import, a good one and a broken one run in a single window, so later steps
// build on earlier ones. The text export serves as the first import, and the one entry brought in
// by the good file must survive the broken file after it.
TEST_F(HeaderTest, ExportsLandInDownloadsWithoutOverwritingAndImportsAreJudged) {
    QTemporaryDir downloads;
    // Sends the exports to a temporary folder, which is removed when the test ends, so the user's
    // own downloads are left alone.
    root.setDownloadsFolder(downloads.path());
    click(QStringLiteral("JSON"));
    // The second JSON export finds the first one's name taken and goes beside it with " (1)"
    // before the extension. Three presses therefore have to leave three files.
    click(QStringLiteral("JSON"));
    click(QStringLiteral("TXT"));
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Экспорт TXT выполнен"));
    const QStringList files = QDir(downloads.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("quillary-export-")));
    // A space sorts before a dot in plain character order, which puts the numbered copy ahead of
    // the original. The check accepts it in either of the first two places; the text export comes
    // after both, as "t" follows "j".
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(" (1).json")) ||
                files[1].endsWith(QStringLiteral(" (1).json")));

    const QString backup = downloads.filePath(files.filter(QStringLiteral(".txt")).front());
    // Stands in for the system's file dialog, which would wait for a person. The lambda refers to
    // a local, so that local has to live until the import has asked for its path.
    root.setFilePicker([&] { return backup; });
    click(QStringLiteral("Импорт"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.importRunning(); })); // read off the thread
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Импорт TXT пока поддерживает только JSON"));

    QFile good(downloads.filePath(QStringLiteral("good.json")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // A single entry and no projects key at all: a file with just the entries list is enough for
    // an import.
    good.write(R"({"entries": [{"id": "n1", "title": "Из файла", "content": "", "tags": [],
        "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-01-01T00:00:00.000Z",
        "pinned": false, "archived": false, "deleted": false}]})");
    // Closing flushes the buffered text. The import opens the file by its name and could otherwise
    // read an incomplete one.
    good.close();
    root.setFilePicker([&] { return good.fileName(); });
    click(QStringLiteral("Импорт"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.importRunning(); })); // read off the thread
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Импортировано: 1 записей"));
    EXPECT_EQ(store.state().entries->size(), 1u);

    QFile broken(downloads.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ nope");
    broken.close();
    root.setFilePicker([&] { return broken.fileName(); });
    click(QStringLiteral("Импорт"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root.importRunning(); })); // read off the thread
    EXPECT_EQ(root.toast()->message(), QStringLiteral("Ошибка при импорте файла"));
    EXPECT_EQ(root.toast()->type(), QStringLiteral("error"));
    // Still the one entry of the good file: a failed import neither adds to nor empties what the
    // store has.
    EXPECT_EQ(store.state().entries->size(), 1u);
}

TEST_F(HeaderTest, TabGoesThroughTheHeaderLeftToRightWithNamesForEveryControl) {
    store.dispatch(AddCustomTag{"api"});
    QTest::qWait(10); // the rebuilt pills are shown when the event loop comes round
    // Focus can be followed through QApplication::focusWidget() just while the window is active,
    // so it is activated before the first widget takes the focus.
    root.activateWindow();
    header().searchBox()->setFocus();
    QStringList names;
    // The comparisons below cover 9 + 9 + 4 = 22 stops. The 23rd, the one after the import button,
    // merely has to exist and have a name.
    for (int i = 0; i < 23; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const auto* button = qobject_cast<QAbstractButton*>(focused);
        // The accessible name comes first, then a button's text, then its tooltip, which serves a
        // button that shows just an icon. A stop with none of these fails the check.
        QString name = focused->accessibleName();
        if (name.isEmpty() && button) {
            name = button->text().isEmpty() ? button->toolTip() : button->text();
        }
        EXPECT_FALSE(name.isEmpty()) << i;
        names << name;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(
        names.mid(0, 9),
        (QStringList{QStringLiteral("Поиск записей..."), QStringLiteral("Записи"),
                     QStringLiteral("Календарь"), QStringLiteral("Проекты"),
                     QStringLiteral("Архив"), QStringLiteral("Корзина"), QStringLiteral("Журнал"),
                     QStringLiteral("Напоминания"), QStringLiteral("Создать")}));
    // The remove badge is a stop of its own right after its pill. Tab passes over hidden widgets,
    // so the badge, otherwise seen under the pointer, must be visible by the time Tab is pressed
    // on the pill.
    EXPECT_EQ(
        names.mid(9, 9),
        (QStringList{QStringLiteral("Все"), QStringLiteral("#работа"), QStringLiteral("#личное"),
                     QStringLiteral("#учёба"), QStringLiteral("#идеи"), QStringLiteral("#разное"),
                     QStringLiteral("#api"), QStringLiteral("Удалить тег #api"),
                     QStringLiteral("+ тег")}));
    EXPECT_EQ(names.mid(18, 4),
              (QStringList{QStringLiteral("Сначала новые"), QStringLiteral("JSON"),
                           QStringLiteral("TXT"), QStringLiteral("Импорт")}));
}

} // namespace
} // namespace quillary::ui

namespace quillary::ui {
namespace {

// The fixture is in reach here because reopening an unnamed namespace in the same translation unit
// continues the same one. Controls are worked through QAccessible alone and the effect is read
// from the store, so a name or an action that does nothing is noticed.
TEST_F(HeaderTest, ControlsAreOperableThroughTheAccessibilityInterface) {
    // What a screen reader sees and presses: role, name, and the press action.
    const std::vector<std::pair<QString, std::string>> views = {
        {QStringLiteral("Календарь"), "calendar"}, {QStringLiteral("Корзина"), "trash"}};
    for (const auto& [label, view] : views) {
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(header().button(label));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), label);
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press is played out as a short animated click.
        EXPECT_TRUE(QTest::qWaitFor([&, view = view] { return store.state().view == view; }, 5000));
    }
    QAccessibleInterface* search = QAccessible::queryAccessibleInterface(header().searchBox());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->role(), QAccessible::EditableText);
    EXPECT_EQ(search->text(QAccessible::Name), QStringLiteral("Поиск записей..."));
    // A value set as automation clients set it counts as typed text.
    search->setText(QAccessible::Value, QStringLiteral(" Ёлка"));
    EXPECT_EQ(store.state().searchQuery, " Ёлка");
    ASSERT_NE(search->editableTextInterface(), nullptr);
    // The offset counts characters, not bytes: " Ёлка" is a space and four letters, so 5 is the
    // end of the text and the mark is appended.
    search->editableTextInterface()->insertText(5, QStringLiteral("!"));
    EXPECT_EQ(store.state().searchQuery, " Ёлка!");
    // The magnifier is a picture in the box, not an unnamed button beside it.
    for (int i = 0; i < search->childCount(); ++i) {
        EXPECT_NE(search->child(i)->role(), QAccessible::Button);
    }
    // Hidden buttons are let through. A visible one needs at least one of accessible name, text or
    // tooltip to be announced by.
    for (auto* button : header().findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->isVisible() && button->accessibleName().isEmpty() &&
                     button->text().isEmpty() && button->toolTip().isEmpty())
            << "a visible button nobody can name: " << button->metaObject()->className();
    }

    // The toast's accessible name has to be the message itself, so that a screen reader can read
    // out what happened.
    root.showToast(QStringLiteral("Запись создана"));
    QAccessibleInterface* toast = QAccessible::queryAccessibleInterface(root.toast());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(QAccessible::Name), QStringLiteral("Запись создана"));
}

} // namespace
} // namespace quillary::ui

// Renders the window in its states to PNG files under build/gallery/, for people to look at,
// and checks what can be checked: sizes, and that nothing came out blank.

#include "BoardFixtures.h"
#include "ShelfFixtures.h"
#include "state/Dates.h"
#include "state/Store.h"
#include "ui/PlatformLook.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/KeySheet.h"
#include "ui/dialogs/NewProjectDialog.h"
#include "ui/dialogs/QuickSwitcher.h"
#include "ui/dialogs/RemindersDialog.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/dialogs/UnsavedDialog.h"
#include "ui/frame/Header.h"
#include "ui/frame/HeaderParts.h"
#include "ui/frame/KeptAsideNotice.h"
#include "ui/frame/LoadingScreen.h"
#include "ui/frame/ReminderService.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/views/CalendarView.h"
#include "ui/views/EntriesView.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/ColumnManager.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"
#include "ui/widgets/ColourChooser.h"
#include "ui/widgets/MonthPopup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// Distinct colours in a picture: a blank one has one or two.
int colours(const QImage& image) {
    // Samples every third pixel across and down, starting at the corner. A 1400 by 1000 window
    // gives 467 × 334 = 155,978 lookups instead of 1.4 million. A detail one or two pixels wide
    // can fall between the samples and go uncounted, which does no harm to a check for blankness.
    // An image with no pixels gives 0.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            seen.insert(image.pixel(x, y));
            // The exact count matters only near the callers' limit of 8, so a colourful picture
            // stops the scan early. The test comes after the insert, so 65 is the highest result.
            if (seen.size() > 64) {
                return static_cast<int>(seen.size());
            }
        }
    }
    return static_cast<int>(seen.size());
}

// The fixture has no data members, so a test owns its store and window and can run alone or in any
// order. What the tests share is the process, with its fonts and look, and the output folder.
// Picture names therefore have to differ across all the tests, or a later picture overwrites an
// earlier one.
class GalleryTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite builds a window, so that the windows are laid
    // out with the loaded fonts. It needs a QApplication to exist already, since qApp is
    // dereferenced here.
    static void SetUpTestSuite() {
        theme::loadFonts();
        applyPlatformLook(*qApp);
        // mkpath also creates missing parents and succeeds when the folder is already there. Its
        // result isn't looked at: a folder that can't be made shows up as failed saves in the
        // tests.
        QDir().mkpath(folder());
    }
    // QStringLiteral works at compile time, so the build has to define the macro as a quoted
    // string. The path is used without a trailing slash, and callers add one.
    static QString folder() { return QStringLiteral(QUILLARY_GALLERY_DIR); }

    // Lets the event loop run, draws the widget into an image, checks it and saves it. The checks
    // are EXPECT, not ASSERT, so one bad picture is reported by name and the test goes on to the
    // next. grab() draws the widget with its children but not separate windows above it, which is
    // what shootOver is for.
    void shoot(QWidget& widget, const QString& name) {
        QTest::qWait(350); // entry animations settle
        const QImage image = widget.grab().toImage();
        // The image is measured in device pixels, so this holds for a window of 1400 by 1000 only
        // on a screen with a pixel ratio of 1. At a ratio of 2 the same window would give 2800 by
        // 2000. Callers must resize the window to this size first.
        EXPECT_EQ(image.size(), QSize(1400, 1000)) << name.toStdString();
        EXPECT_GT(colours(image), 8) << name.toStdString();
        // The .png suffix chooses the format. An existing file of that name is replaced, and an
        // unwritable folder makes save return false.
        EXPECT_TRUE(image.save(folder() + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    // A window of its own (a menu, a dialog) drawn where it stands over `widget`.
    void shootOver(QWidget& widget, QWidget& top, const QString& name) {
        // The wait runs the event loop, so a window that has just been opened or moved gets to
        // paint and reach its place before its position is read.
        QTest::qWait(350);
        QImage image = widget.grab().toImage();
        {
            // The painter lives in a block of its own because painting must have ended before the
            // image is saved below.
            QPainter painter(&image);
            // Both origins are taken in screen coordinates and subtracted, which gives the place
            // inside the picture. With the window at (100, 50) and the menu at (140, 90), the menu
            // is drawn at (40, 40). Whatever reaches past the window's edge is cut off.
            painter.drawImage(top.mapToGlobal(QPoint()) - widget.mapToGlobal(QPoint()),
                              top.grab().toImage());
        }
        // Only the upper window is counted here. The one behind it has enough colours to pass by
        // itself, so counting the joined picture would hide a blank menu or dialog.
        EXPECT_GT(colours(top.grab().toImage()), 8) << name.toStdString();
        EXPECT_TRUE(image.save(folder() + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    // Fills in an id and a title and leaves the other fields at their defaults. The project is
    // built as a plain object and then moved behind a pointer to const, the form the store's
    // actions take. Tests that need columns use test::project instead.
    static state::ProjectPtr project(std::string id, std::string title) {
        state::Project p;
        p.id = std::move(id);
        p.title = std::move(title);
        return std::make_shared<const state::Project>(std::move(p));
    }
};

// One window goes through many states in a row, and what a step leaves behind is still there for
// the next. That is why menus are closed, dialogs dismissed and the view set back between
// pictures. A step added in the middle has to clean up in the same way.
TEST_F(GalleryTest, TheWindowInItsStates) {
    // Declared before the window so that it is destroyed after it. The other tests keep the same
    // order.
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // Taken before SetLoading{false} is dispatched, while the store is still in its starting
    // state. Moving this below the dispatches would lose the loading picture.
    shoot(root, QStringLiteral("loading"));

    store.dispatch(
        SetProjects{{project("p1", "Сайт компании"), project("p2", "Мобильное приложение"),
                     project("p3", "Инфраструктура")}});
    store.dispatch(AddCustomTag{"api"});
    store.dispatch(AddCustomTag{"релиз"});
    store.dispatch(SetLoading{false});
    store.dispatch(SetActiveTag{std::string("идеи")});
    shoot(root, QStringLiteral("header-entries"));

    // The view's name goes both into the action and into the file name, so "trash" is saved as
    // header-trash.png. The entries view is left out because it was drawn just above.
    for (const std::string view : {"calendar", "projects", "archive", "trash", "crashlog"}) {
        store.dispatch(SetView{view});
        // Only the projects view gets an active project, so its picture shows a chosen tab.
        if (view == "projects") {
            store.dispatch(SetActiveProject{std::string("p2")});
        }
        shoot(root, QStringLiteral("header-") + QString::fromStdString(view));
    }
    // The steps below press header buttons found by their labels, and the pictures that follow are
    // meant to have the entries view behind them.
    store.dispatch(SetView{"entries"});

    // Header buttons are looked up by their visible text and clicked straight away, so these
    // strings have to change together with the wording in the interface.
    root.header()->button(QStringLiteral("Сначала новые"))->click();
    shoot(root, QStringLiteral("menu-sort"));
    // Closed before the next list is opened, so that menu-create shows one menu and not two.
    root.header()->sortList()->close();
    root.header()->button(QStringLiteral("Создать"))->click();
    shoot(root, QStringLiteral("menu-create"));
    root.header()->createList()->close();

    root.header()->button(QStringLiteral("+ тег"))->click();
    // The field belongs to the state that the click on the button above brings up, so the text can
    // be set only after it.
    root.header()->tagField()->setText(QStringLiteral("новый"));
    shoot(root, QStringLiteral("tag-adder"));

    // The pairs hold the type first, since it also ends the file name, while showToast takes the
    // message first.
    for (const auto& [type, message] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("info"), QStringLiteral("Запись создана")},
             {QStringLiteral("warn"), QStringLiteral("Тег уже существует")},
             {QStringLiteral("error"), QStringLiteral("Ошибка при импорте файла")}}) {
        root.showToast(message, type);
        shoot(root, QStringLiteral("toast-") + type);
    }

    // What is due: the bell's badge, and its list with the settings under it.
    {
        // The service is declared after its folder and so is destroyed before the folder is
        // deleted from disk.
        QTemporaryDir data;
        ReminderService service(store, data.path().toStdString(), [](const std::string&) {});
        root.setReminders(&service);
        // A fixed time keeps the badge and the list the same on any day the test runs. Noon at
        // +03:00 is 09:00 UTC on 10 March, so r1 and r3 fall on that very day and r2 is three days
        // past. The clock captures nothing and stays set after this block.
        root.setClock([] { return *state::parseTimestamp("2026-03-10T12:00:00+03:00"); });
        state::EntryList due;
        for (const auto& [id, title, day] :
             std::vector<std::tuple<const char*, const char*, const char*>>{
                 {"r1", "Созвон с командой платформы по итогам квартала", "2026-03-10"},
                 {"r2", "Отчёт о доступности сервиса", "2026-03-07"},
                 {"r3", "Обновить сертификаты", "2026-03-10"}}) {
            state::Entry e;
            e.id = id;
            e.title = title;
            e.createdAt = "2026-03-01T08:00:00.000Z";
            e.updatedAt = e.createdAt;
            e.scheduledDate = day;
            e.reminder = true;
            // Moving the entry leaves `e` unusable, which is fine because the next round of the
            // loop makes a new one.
            due.push_back(std::make_shared<const state::Entry>(std::move(e)));
        }
        store.dispatch(ImportData{due, {}});
        shoot(root, QStringLiteral("reminders-bell"));
        root.openReminders();
        shoot(root, QStringLiteral("reminders-list"));
        // The key goes to the dialog itself and not to the window. The check after it requires the
        // dialog to be gone at once, before the service behind it is taken away.
        QTest::keyClick(root.remindersDialog(), Qt::Key_Escape);
        EXPECT_EQ(root.remindersDialog(), nullptr);
        // The window was given the address of a local object. It has to let go of it before this
        // block ends, or it would keep a pointer to a destroyed service.
        root.setReminders(nullptr);
        // Takes the three entries out again so that they don't show in the pictures below. The
        // loop walks the test's own list, so changing the store doesn't disturb it.
        for (const auto& e : due) {
            store.dispatch(PermanentlyDeleteEntry{e->id});
        }
    }

    // Every key on one sheet.
    root.showKeySheet();
    shoot(root, QStringLiteral("key-sheet"));
    // Hidden by hand, or the sheet would cover the toasts drawn next.
    root.keySheet()->hide();

    // A change that can be taken back offers it beside the message.
    root.toast()->showMessage(QStringLiteral("Запись перемещена в корзину"), QStringLiteral("info"),
                              {QStringLiteral("Отменить"), [] {}});
    // The callback beside the label does nothing: the offer is only drawn here and isn't pressed.
    shoot(root, QStringLiteral("toast-offer"));
    root.toast()->showMessage(
        QStringLiteral("Столбец «Очень длинное название столбца для проверки» удалён. Карточек в "
                       "«Без столбца»: 12"),
        QStringLiteral("info"), {QStringLiteral("Отменить"), [] {}});
    shoot(root, QStringLiteral("toast-offer-long"));

    // A long message wraps; a toast stays above an open menu.
    root.header()->button(QStringLiteral("Сначала новые"))->click();
    root.showToast(QStringLiteral("Не удалось сохранить изменения: диск заполнен, а копия "
                                  "журнала осталась в папке данных и будет перенесена в базу "
                                  "при следующем запуске, как только место освободится. "
                                  "Ничего не потеряно, но новые записи пока не попадут в базу "
                                  "данных, а экспорт может не удаться."),
                   QStringLiteral("error"));
    shoot(root, QStringLiteral("toast-long-over-menu"));
    root.header()->sortList()->close();

    // The remove badge of a custom tag under the pointer, drawn whole over the pill's corner.
    TagPill* pill = root.header()->tagPill(QStringLiteral("#api"));
    // The pill exists because the tag "api" was added near the start of this test. It is looked up
    // by its label, with the # in front. The assertion stops the test before the null pointer
    // would be used.
    ASSERT_NE(pill, nullptr);
    QTest::mouseMove(pill, pill->rect().center());
    shoot(root, QStringLiteral("tag-remove-badge"));

    // Many projects: the tab row scrolls sideways under the thin bar.
    std::vector<state::ProjectPtr> many;
    // Ids run from m1 to m30 and share none with the earlier p1 to p3, so the active project has
    // to be chosen again after the new list is set.
    for (int i = 1; i <= 30; ++i) {
        many.push_back(project("m" + std::to_string(i), "Проект " + std::to_string(i)));
    }
    store.dispatch(SetProjects{many});
    store.dispatch(SetView{"projects"});
    store.dispatch(SetActiveProject{std::string("m3")});
    shoot(root, QStringLiteral("header-many-projects"));
    store.dispatch(SetView{"entries"});

    // Saving fails: the banner stays under the header; closing asks first.
    root.noticeKeptAside(QStringLiteral("quillary-state.unreadable-2026-12-17T09-30-00.json"),
                         false);
    shoot(root, QStringLiteral("banner-kept-aside"));
    {
        // A foreign copy and its change log, both kept: the longest notice there is.
        state::Mirror::ReadResult::KeptLog log;
        // The fields describe a log that doesn't match, with 12 changes applied and 1 unreadable.
        // Its file name is that of the kept copy with .changes added, and both names go into the
        // notice.
        log.why = state::Mirror::ReadResult::KeptLog::Why::Unmatched;
        log.file = "quillary-state.unreadable-2026-12-17T09-30-00.json.changes";
        log.applied = 12;
        log.unreadable = 1;
        root.showNotice(keptAsideNotice(state::Synchroniser::KeptAside{
            "quillary-state.unreadable-2026-12-17T09-30-00.json", false, true, log}));
        shoot(root, QStringLiteral("banner-kept-aside-log"));
    }
    root.setSaveFailure(std::string("No space left on device"));
    shoot(root, QStringLiteral("banner-save-failure"));
    // The callback is empty, so the dialog can be shown and dismissed without the test's window
    // being closed.
    root.askBeforeClosing("No space left on device", [] {});
    shoot(root, QStringLiteral("dialog-unsaved-changes"));
    root.unsavedDialog()->cancelButton()->click();
    // An empty value clears the failure set above, so the window isn't torn down with unsaved
    // changes still reported.
    root.setSaveFailure(std::nullopt);
}

// Every form the editor writes, and the spellings pasted text brings.
const char* const kEveryForm =
    "Первая строка без обёртки<div>Абзац с <b>жирным</b>, <i>курсивом</i>, <u>подчёркнутым</u>, "
    "<strike>зачёркнутым</strike>, <font color=\"#f87171\">цветным</font> и "
    "<span style=\"background-color: #fbbf2440\">выделенным</span> текстом.</div>"
    "<h1>Заголовок первый</h1><h2>Заголовок второй</h2><h3>Заголовок третий</h3>"
    "<ul><li>пункт списка</li><li>ещё пункт</li></ul><ol><li>первый</li><li>второй</li></ol>"
    "<blockquote>Цитата: всё, что можно отложить, можно и не делать.</blockquote>"
    "<div>Встроенный <code>код</code> в строке.</div>"
    "<pre><code>for (auto&amp; x : xs) {\n    use(x); // &lt;tag&gt; остаётся "
    "текстом\n}</code></pre>"
    "<p><br></p><hr><div><a href=\"https://example.org\" target=\"_blank\" "
    "rel=\"noopener noreferrer\">ссылка наружу</a> и <strong>strong</strong> <em>em</em> "
    "<s>s</s> <span style=\"color: #4ade80\">style-цвет</span></div>";

// What must stay inert.
const char* const kHostile =
    "<div>Перед опасным</div><img src=x onerror=\"alert(1)\" alt=\"картинка x\">"
    "<script>document.body.innerHTML = 'взлом'</script><style>div { color: red }</style>"
    "<a href=\"javascript:alert(1)\">javascript-ссылка</a> "
    "<img src=\"file:///etc/passwd\" alt=\"локальный файл\"> "
    "<img src=\"http://127.0.0.1:9/x.png\" alt=\"сетевое изображение\">"
    "<iframe src=\"http://127.0.0.1:9/\"></iframe><div onclick=\"alert(2)\">После опасного</div>";

// Goes from no entries to a list of 17 (five written out and twelve made in a loop), then opens
// three of them in the viewer.
TEST_F(GalleryTest, EntriesAndTheViewer) {
    using test::entry;
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(AddCustomTag{"api"});
    store.dispatch(SetLoading{false});
    shoot(root, QStringLiteral("entries-empty"));

    const std::string longText =
        "<p>Профилировщик показал, что половина времени старта уходит на построение записей: "
        "каждая строка копируется дважды, а ключи сортировки считаются на главном потоке. "
        "Перенёс вычисление в фон и убрал лишние копии.</p>";
    // The viewer steps below pick entries by position: list[2] is the one with every form, list[3]
    // the hostile one and list[0] a pinned one. New entries belong at the end, or those indexes
    // must change too. The fields inside the braces have to follow the order of their declaration,
    // as designated initialisers require.
    state::EntryList list = {
        entry({.id = "p1",
               .title = "Релиз 1.0: чек-лист",
               .content = "<p>Сборка, подпись, "
                          "заметки о выпуске.</p>",
               .tags = {"работа", "идеи"},
               .pinned = true,
               .createdAt = "2026-12-14T09:30:00.000Z"}),
        entry({.id = "p2",
               .title = "Идеи для ускорения поиска по журналу в сто тысяч записей "
                        "и больше, с подсветкой совпадений и историей запросов",
               .content = longText,
               .tags = {"идеи"},
               .pinned = true,
               .createdAt = "2026-12-10T09:30:00.000Z"}),
        entry({.id = "u1",
               .title = "Все формы текста",
               .content = kEveryForm,
               .tags = {"учёба", "api"},
               .createdAt = "2026-12-15T08:00:00.000Z",
               .reminder = true}),
        entry({.id = "u2",
               .title = "Опасное содержимое",
               .content = kHostile,
               .tags = {"разное"},
               .createdAt = "2026-12-13T08:00:00.000Z"}),
        entry({.id = "u3",
               .title = "Короткая",
               .content = "",
               .createdAt = "2026-05-01T08:00:00.000Z"}),
    };
    // The remainders vary the rows without random values, so the picture is the same on each run.
    // Notes 0, 3, 6 and 9 get the short text and the rest the long one; odd ones have two tags,
    // even ones a single tag. The day is 1 + i % 9, which stays one digit after the fixed "0": i =
    // 8 gives 09 and i = 9 starts again at 01.
    for (int i = 0; i < 12; ++i) {
        list.push_back(
            entry({.id = "n" + std::to_string(i),
                   .title = "Заметка " + std::to_string(i + 1),
                   .content = i % 3 ? longText : "<p>Короткая заметка.</p>",
                   .tags = i % 2 ? std::vector<std::string>{"личное", "релиз"}
                                 : std::vector<std::string>{"работа"},
                   .createdAt = "2026-11-0" + std::to_string(1 + i % 9) + "T08:00:00.000Z"}));
    }
    store.dispatch(SetEntries{list});
    shoot(root, QStringLiteral("entries"));

    root.onSelectEntry(*list[2]);
    shoot(root, QStringLiteral("viewer-every-form"));
    // shoot only proves that the window isn't blank. Whether the scripts, frames and pictures in
    // this entry stayed inert has to be seen in the saved file.
    root.onSelectEntry(*list[3]);
    shoot(root, QStringLiteral("viewer-hostile"));
    root.onSelectEntry(*list[0]);
    shoot(root, QStringLiteral("viewer-pinned"));
}

// The editor is opened first for a new entry and then for an existing one, without being closed in
// between, so the second picture also shows one form being replaced by another.
TEST_F(GalleryTest, TheEditor) {
    using test::entry;
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetProjects{{project("p1", "Сайт компании"), project("p2", "Инфраструктура")}});
    store.dispatch(SetLoading{false});
    root.onCreateEntry();
    shoot(root, QStringLiteral("editor-new"));

    // This entry isn't put into the store; onEdit gets it directly. Its projectId names the first
    // project dispatched above, so the form has a real project to show.
    const auto edited = entry({.id = "e1",
                               .title = "Все формы текста",
                               .content = kEveryForm,
                               .tags = {"учёба", "api"},
                               .pinned = true,
                               .projectId = "p1",
                               .reminder = true});
    root.onEdit(*edited);
    shoot(root, QStringLiteral("editor-editing"));

    // Fetched after onEdit, once the editor is open on the entry. The tool buttons below are found
    // by their labels, like those in the header.
    RichTextEditor* rich = root.editor()->richText();
    rich->toolButton(QStringLiteral("Цвет текста"))->click();
    shoot(root, QStringLiteral("editor-text-colours"));
    rich->toolButton(QStringLiteral("Выделение"))->click();
    shoot(root, QStringLiteral("editor-highlights"));
    // A second press on the same button, made before the link is opened, so that the highlights
    // don't stay in the link's picture.
    rich->toolButton(QStringLiteral("Выделение"))->click();
    rich->toolButton(QStringLiteral("Ссылка"))->click();
    shoot(root, QStringLiteral("editor-link"));
}

// A table and sub- and superscripts the editor edits, a picture it does not fetch, a block it
// keeps whole and a picture in SVG it never draws.
TEST_F(GalleryTest, WhatTheEditorKeepsWhole) {
    using test::entry;
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    const auto kept = entry(
        {.id = "k1",
         .title = "Сборка: замеры",
         .content = "<h2>Замеры сборки</h2><p>Вода — H<sub>2</sub>O, площадь — м<sup>2</sup>, "
                    "<mark>важно</mark>.</p><table><tr><td><b>Сборка</b></td><td><b>Время</b></td>"
                    "</tr><tr><td>Debug</td><td>41 с</td></tr><tr><td>Release</td>"
                    "<td>2 мин</td></tr></table><p>Схема: <img "
                    "src=\"https://example.com/scheme.png\" alt=\"схема сборки\"></p><details "
                    "open><summary>Подробности</summary><p>Журнал сборки приложен.</p></details>"
                    "<svg width=\"20\" height=\"20\"><circle r=\"5\"/></svg><p>Конец.</p>",
         .createdAt = "2026-12-15T08:00:00.000Z"});
    // The store gets the same object that is then opened twice, first in the viewer and then in
    // the editor, so the two pictures can be compared for content that was lost or changed.
    store.dispatch(SetEntries{{kept}});
    root.onSelectEntry(*kept);
    shoot(root, QStringLiteral("viewer-kept-whole"));
    root.onEdit(*kept);
    shoot(root, QStringLiteral("editor-kept-whole"));
}

// Shows the dialog as it first opens, with no projects in the store. The state after all its
// columns are removed is drawn in ColumnColoursAndTitles.
TEST_F(GalleryTest, TheNewProjectDialog) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    root.onCreateProject();
    shoot(root, QStringLiteral("new-project"));
}

// A mouse event on `widget` at `pos`, with the buttons held as stated.
void mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
    // Qt keeps apart the button that caused an event and the buttons held during it. A move is
    // caused by none, so it carries NoButton, while `held` still says that the left one is down.
    // Other event types are sent as the left button, so the helper can't stand for a right click.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    // sendEvent delivers before it returns and doesn't take the event over, so an event on the
    // stack will do.
    QApplication::sendEvent(widget, &event);
}

// Draws the view with no projects, with a project but none chosen, and with the board open. Then
// come a drag, the column manager and the loose cards, all on the same board, so the drag and the
// manager must be ended before the next step.
TEST_F(GalleryTest, TheProjectsView) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"projects"});
    shoot(root, QStringLiteral("projects-none"));

    state::EntryList cards = test::sampleCards();
    // Fourteen more cards in a single column, to fill it well beyond the sample. Those with i = 0,
    // 3, 6, 9 and 12 have a tag, so both kinds of card appear.
    for (int i = 0; i < 14; ++i) {
        cards.push_back(test::card(
            "more" + std::to_string(i), "Задача из бэклога номер " + std::to_string(i + 1), "p1",
            "todo", i % 3 == 0 ? std::vector<std::string>{"docs"} : std::vector<std::string>{},
            false, "<p>Короткое описание задачи.</p>"));
    }
    store.dispatch(SetProjects{{test::sampleProject()}});
    store.dispatch(SetEntries{cards});
    // No project is active yet, although one is in the store: this is the state that asks for a
    // choice.
    shoot(root, QStringLiteral("projects-choose"));

    store.dispatch(SetActiveProject{"p1"});
    ProjectsView* view = root.projectsView();
    ASSERT_EQ(view->showing(), QStringLiteral("board"));
    shoot(root, QStringLiteral("projects-board"));

    // The first card lifted and carried down its own column: the others make room.
    KanbanCardList* list = view->board()->columns()[0]->list();
    // The events are sent to the list's viewport, and the card rectangles are used as positions on
    // it.
    QWidget* surface = list->viewport();
    const QPoint start = list->cardRect(0).center();
    // The target is a little off the third card's centre, so the lifted card is seen beside its
    // place and not exactly over another.
    const QPoint end = list->cardRect(2).center() + QPoint(30, 8);
    mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Ten small moves instead of one jump, as a hand would make them. Multiplying before dividing
    // keeps the last step exactly on the target: for a distance of 30 the steps are 3, 6 and so on
    // up to 30.
    for (int step = 1; step <= 10; ++step) {
        mouse(surface, QEvent::MouseMove, start + (end - start) * step / 10, Qt::LeftButton);
    }
    // No release is sent, so the card must still be in the air here. Without this check a drag
    // that failed to start would leave an ordinary picture of the board.
    ASSERT_EQ(view->board()->drag()->phase(), BoardDrag::Phase::Dragging);
    shoot(root, QStringLiteral("projects-drag"));
    // Cancelling puts an end to the drag without a drop, and finishing the settling right after it
    // leaves no card in motion when the next buttons are clicked.
    view->board()->drag()->cancel();
    view->board()->drag()->finishSettling();

    // The column manager, with a column's title being renamed.
    QTest::mouseClick(view->barButton(QStringLiteral("Столбцы")), Qt::LeftButton);
    ASSERT_TRUE(view->columnManagerShown());
    // Searched by accessible name among all the buttons in the manager. If several had this name,
    // the last one found would be used.
    QAbstractButton* title = nullptr;
    for (auto* button : view->columnManager()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("В работе")) {
            title = button;
        }
    }
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    shoot(root, QStringLiteral("projects-columns"));
    // Clicking the title moved the focus, so Escape is sent to whatever has it now. This ends the
    // renaming before the manager is closed below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(view->barButton(QStringLiteral("Столбцы")), Qt::LeftButton);
    // The bar's button works as a switch: the first click opened the manager and this second one
    // must have closed it, or it would stand in the loose column's picture.
    ASSERT_FALSE(view->columnManagerShown());

    // Cards in none of the project's columns lead the board in a column of their own.
    cards.push_back(test::card("loose1",
                               "Заметки со встречи о сроках выпуска и о том, кто что берёт", "p1",
                               "", {"meeting"}, true,
                               "<p>Выпуск переносится на неделю: ждём ответа от платёжного "
                               "шлюза.</p>"));
    // Two ways for a card to be loose: the one above has an empty column id, and this one names a
    // column, "gone", that the project doesn't have.
    cards.push_back(test::card("loose2", "Из удалённого столбца", "p1", "gone"));
    // The whole list is sent again, the earlier cards with the two new ones, so the loose column
    // appears beside full ones.
    store.dispatch(SetEntries{cards});
    ASSERT_NE(view->board()->looseColumn(), nullptr);
    shoot(root, QStringLiteral("projects-board-loose"));
}

TEST_F(GalleryTest, TheEventLog) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"crashlog"});
    shoot(root, QStringLiteral("event-log-empty"));

    // Each row holds a type, a message and a level, read below as r[0], r[1] and r[2]. All three
    // levels occur.
    const std::array<std::array<const char*, 3>, 6> records = {{
        {"ADD_ENTRY", "Создана запись «План релиза»", "info"},
        {"UPDATE_PROJECT", "Обновлён проект «Сервис уведомлений»", "info"},
        {"DELETE_ENTRY", "Попытка удалить закреплённую запись «Ключи доступа»", "warn"},
        {"IMPORT_DATA", "Ошибка при импорте файла: неверный формат JSON", "error"},
        {"MOVE_ENTRY", "Перемещена запись «Шаблоны писем»", "info"},
        {"ARCHIVE_PROJECT", "Проект «Старый сайт» перемещён в архив", "info"},
    }};
    state::CrashLog log;
    // Forty records repeat the six rows in turn: i = 39 takes row 3, the import error. The minute
    // is 10 + i and runs from 10 to 49, which keeps it at two digits and below 60. More than 50
    // records would make invalid times.
    for (std::size_t i = 0; i < 40; ++i) {
        const auto& r = records[i % records.size()];
        log.push_back(std::make_shared<const state::CrashLogEntry>(state::CrashLogEntry{
            std::to_string(i), "2026-12-15T09:" + std::to_string(10 + i) + ":05.000Z", r[0], r[1],
            r[2]}));
    }
    store.dispatch(SetCrashLog{log});
    shoot(root, QStringLiteral("event-log"));
}

TEST_F(GalleryTest, TheArchiveAndTheTrash) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    // Both views are drawn empty before anything is put into the store. The same loop then runs
    // again on filled shelves, with names that lack the "-empty" ending.
    for (const char* view : {"archive", "trash"}) {
        store.dispatch(SetView{view});
        QCoreApplication::processEvents();
        shoot(root, QString::fromLatin1(view) + QStringLiteral("-empty"));
    }
    store.dispatch(SetProjects{test::shelfProjects()});
    store.dispatch(SetEntries{test::shelfEntries()});
    for (const char* view : {"archive", "trash"}) {
        store.dispatch(SetView{view});
        QCoreApplication::processEvents();
        shoot(root, QString::fromLatin1(view));
    }
}

// The date, the time zone and the month are all fixed, so the grid and its marked day don't depend
// on when or where the test runs.
TEST_F(GalleryTest, TheCalendar) {
    // Set before the window is built. Moscow is three hours ahead of UTC, so the hours used below,
    // 08:15 to 17:15 UTC, become 11:15 to 20:15 and stay on the same day.
    state::setLocalTimeZone("Europe/Moscow");
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"calendar"});
    CalendarView* calendar = root.calendarView();
    const auto fixed = *state::parseTimestamp("2025-03-12T09:00:00.000Z");
    // The time is captured by value, so the clock the view keeps doesn't refer to a local variable
    // of this test.
    calendar->setClock([fixed] { return fixed; });
    // The view was opened before its clock was fixed, so the month is set by hand to the one that
    // the entries below belong to.
    calendar->showMonth(2025, 3);
    shoot(root, QStringLiteral("calendar-empty"));

    state::EntryList entries;
    const std::array<const char*, 7> titles = {
        "Ретро спринта",  "Разбор инцидента",     "Созвон с командой", "План релиза",
        "Заметки по API", "Обновить зависимости", "Черновик статьи"};
    for (int i = 0; i < 24; ++i) {
        // Steps of seven days wrapped at 28 give just four dates: 1, 8, 15, 22 and then 1 again.
        // The 24 entries thus stack six to a day, always in the same column of the week.
        const int day = 1 + (i * 7) % 28;
        char created[32];
        // The text is 24 characters long and fits the buffer with its closing zero. Both numbers
        // are padded to two digits: i = 1 gives 2025-03-08T09:15:00.000Z.
        std::snprintf(created, sizeof created, "2025-03-%02dT%02d:15:00.000Z", day, 8 + i % 10);
        entries.push_back(test::entry(
            {.id = "c" + std::to_string(i),
             .title = titles[static_cast<std::size_t>(i) % 7],
             .content = "<p>Что сделано и что осталось.</p>",
             .tags = i % 2 ? std::vector<std::string>{"работа"} : std::vector<std::string>{"идеи"},
             .createdAt = created,
             .reminder = i % 5 == 0}));
    }
    // Four entries with one and the same time, on a day that the loop above leaves empty, so the
    // 5th shows these and nothing else.
    for (int i = 0; i < 4; ++i) {
        entries.push_back(test::entry({.id = "five" + std::to_string(i),
                                       .title = titles[static_cast<std::size_t>(i)],
                                       .createdAt = "2025-03-05T10:00:00.000Z"}));
    }
    store.dispatch(SetEntries{entries});
    // The day is chosen once the entries are in the store, and its four entries are what the
    // picture is about.
    calendar->selectDay("2025-03-05");
    shoot(root, QStringLiteral("calendar"));
}

TEST_F(GalleryTest, TheEditorCalendar) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetProjects{{project("p1", "Сайт компании")}});
    store.dispatch(SetLoading{false});
    // A new entry started with a date already chosen, which decides the month the calendar opens
    // on.
    root.onCreateEntry(std::string("2026-12-20"));
    // No picture is taken before this point, so the wait that shoot would have made is made here:
    // the editor has to settle before the calendar is placed over it.
    QTest::qWait(350);
    DateField* field = root.editor()->dateField();
    field->openCalendar();
    MonthPopup* calendar = field->calendar();
    ASSERT_NE(calendar, nullptr);
    QTest::keyClick(calendar, Qt::Key_Right); // the keyboard's day beside the chosen one
    // The calendar stands in the window, over the editor.
    const QImage image = root.grab().toImage();
    // The same checks as in shoot, written out because the picture is taken right after the key,
    // without the helper's wait.
    EXPECT_EQ(image.size(), QSize(1400, 1000));
    EXPECT_GT(colours(image), 8);
    EXPECT_TRUE(image.save(folder() + QStringLiteral("/editor-calendar.png")));
}

// The column manager with short titles and long ones (each shown whole where it fits), the
// colour chooser opened from a chip's dot, and the new-project dialog emptied of columns.
TEST_F(GalleryTest, ColumnColoursAndTitles) {
    // Begins in the column manager, goes on to its colour chooser and ends in the new-project
    // dialog. The chooser is cancelled and the view changed in between, so nothing from one part
    // covers the next.
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"projects"});
    store.dispatch(SetProjects{{test::project(
        "p1", "Сервис уведомлений",
        {test::column("a", "Столбец 1", "#ef4444"), test::column("b", "В процессе", "#f59e0b"),
         test::column("c", "Й", "#22c55e"), test::column("d", "Готово", "#3b82f6", true),
         test::column("e", "Ждёт проверки у ведущего разработчика", "#8b5cf6"),
         test::column("f", "Столбец", "#ec4899"), test::column("g", "iiiiiiii", "#64748b"),
         test::column("h", "Свой", "#0f766e")})}});
    store.dispatch(SetActiveProject{"p1"});
    ProjectsView* view = root.projectsView();
    QTest::mouseClick(view->barButton(QStringLiteral("Столбцы")), Qt::LeftButton);
    ASSERT_TRUE(view->columnManagerShown());
    shoot(root, QStringLiteral("columns-titles"));

    QAbstractButton* dot = view->columnManager()->chipButton(1, QStringLiteral("Изменить цвет"));
    ASSERT_NE(dot, nullptr);
    QTest::mouseClick(dot, Qt::LeftButton);
    ColourChooser* chooser = view->columnManager()->colourChooser();
    ASSERT_NE(chooser, nullptr);
    shoot(root, QStringLiteral("colour-chooser"));
    // The letter g isn't a hexadecimal digit, so this text can't be a colour and the field has to
    // show its error state.
    chooser->hexField()->setText(QStringLiteral("#12g"));
    shoot(root, QStringLiteral("colour-chooser-invalid"));
    // Leaves the chooser without applying a colour, so the invalid text goes no further.
    chooser->cancel();

    store.dispatch(SetView{"entries"});
    root.onCreateProject();
    // The window has no accessor used here for this dialog, so it is searched for by type among
    // the window's children. The search gives null if onCreateProject didn't open one.
    auto* dialog = root.findChild<NewProjectDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Takes off the first tile until none is left, since the others move up after a removal. The
    // loop relies on every click shortening columns() at once, and the button is looked up anew
    // each time because the tiles change.
    while (!dialog->columns().empty()) {
        QAbstractButton* cross = dialog->tileButton(0, QStringLiteral("Удалить столбец"));
        ASSERT_NE(cross, nullptr);
        QTest::mouseClick(cross, Qt::LeftButton);
    }
    shoot(root, QStringLiteral("new-project-no-columns"));
}

// One set of entries serves four kinds of list: recent ones, matches, no matches and commands. It
// includes an archived and a deleted entry, so those states can be seen too.
TEST_F(GalleryTest, TheQuickSwitcherAndThePalette) {
    using test::entry;
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(
        SetProjects{{project("p1", "Релизный конвейер"), project("p2", "Сайт компании")}});
    store.dispatch(SetEntries{{
        entry({.id = "a", .title = "Релиз 1.0: чек-лист", .content = ""}),
        entry({.id = "b",
               .title = "Разбор падения релизной сборки после обновления компилятора и "
                        "всех зависимостей проекта до последних версий",
               .content = ""}),
        entry({.id = "c", .title = "Черновик заметок о релизе", .content = "", .archived = true}),
        entry({.id = "d", .title = "Ёлочные гирлянды для релиза", .content = "", .deleted = true}),
        entry({.id = "e", .title = "Миграция схемы", .content = ""}),
    }});
    store.dispatch(SetLoading{false});
    // Position 4 is entry "e", the last in the list above. Opening it gives the switcher something
    // recent to show; at() throws if the list becomes shorter.
    root.onSelectEntry(*store.state().entries->at(4));
    root.openSwitcher();
    auto* switcher = root.findChild<QuickSwitcher*>();
    ASSERT_NE(switcher, nullptr);
    shoot(root, QStringLiteral("switcher-recent"));
    // These letters occur, in either case, in the titles of entries a to d and of project p1, but
    // not in entry e or project p2.
    switcher->field()->setText(QStringLiteral("рел"));
    shoot(root, QStringLiteral("switcher-typed"));
    // No title contains this, so the list must show its empty state.
    switcher->field()->setText(QStringLiteral("щщщ"));
    shoot(root, QStringLiteral("switcher-nothing"));
    switcher->hide();

    store.dispatch(DeleteEntry{"a"}); // something to take back
    root.openPalette();
    shoot(root, QStringLiteral("palette"));
    // The pointer found for the switcher is used for the palette as well, so the two have to
    // remain one and the same QuickSwitcher object.
    switcher->field()->setText(QStringLiteral("сорт"));
    shoot(root, QStringLiteral("palette-typed"));
}

// Covers what Qt itself opens, a text field's context menu and a file dialog. Both are windows of
// their own, so they are drawn over the main one with shootOver.
TEST_F(GalleryTest, QtsOwnSurfaces) {
    state::AppProvider store;
    RootLayout root(store);
    root.resize(1400, 1000);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    store.dispatch(SetLoading{false});
    // The search field is found by its accessible name, which has to match the interface's wording
    // to the letter, dots included.
    QLineEdit* search = nullptr;
    for (auto* edit : root.header()->findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("Поиск записей...")) {
            search = edit;
        }
    }
    ASSERT_NE(search, nullptr);
    search->setFocus();
    search->setText(QStringLiteral("релиз api"));
    // Selects the first five characters, the word before the space, so that the menu's cut and
    // copy items are enabled.
    search->setSelection(0, 5);
    const QPoint at(40, search->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, search->mapToGlobal(at));
    // Qt's line edit pops its menu up without waiting for a choice, so the call returns with the
    // menu still open and the next line can find it.
    QApplication::sendEvent(search, &event);
    // The cast gives null both when no popup is open and when the popup isn't a menu, so one
    // assertion covers both.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    shootOver(root, *menu, QStringLiteral("menu-text-field"));
    // An open popup catches the mouse and keyboard, so it is closed before the file dialog is
    // shown.
    menu->close();

    QTemporaryDir files;
    // One export by name, one file of another type and one more JSON file, with a folder added
    // below, so that the picture shows how the chooser treats each. The names hold Cyrillic
    // letters and must be read as UTF-8.
    for (const char* name : {"quillary-export-2026-01-05.json", "заметки.txt", "черновик.json"}) {
        QFile file(files.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    QDir(files.path()).mkdir(QStringLiteral("архив"));
    // The pointer returned is owned here. Being declared last, the chooser is deleted before the
    // folder it lists and before the window; a Qt object deleted this way also takes itself off
    // its parent's list.
    std::unique_ptr<QFileDialog> chooser(importChooser(&root));
    chooser->setDirectory(files.path());
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    QTest::qWait(500); // the folder is listed in the background
    // Centred by hand after it is on screen, when its size is known. A chooser of 600 by 400 goes
    // to (400, 300) within the window, so it lies wholly inside the picture.
    chooser->move(root.mapToGlobal(
        QPoint((root.width() - chooser->width()) / 2, (root.height() - chooser->height()) / 2)));
    shootOver(root, *chooser, QStringLiteral("import-chooser"));
}

} // namespace
} // namespace quillary::ui

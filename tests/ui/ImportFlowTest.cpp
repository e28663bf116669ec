/*
 * Runs whole imports, from the press of the header's button to the entries in the store and the
 * words in the toast, on files written to a temporary folder. The file picker is replaced by a
 * function that returns a path. A press starts the reading and returns, and the outcome arrives
 * through the event loop, so tests spin the loop until importRunning() is false before they check
 * anything. The larger inputs are made by the program's own JSON export, which makes those tests
 * round trips as well.
 */
#include "EntryFixtures.h"
#include "state/DisplayText.h"
#include "state/Exchange.h"
#include "state/Reducer.h"
#include "ui/frame/Header.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EntryGrid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// The JSON export of `count` entries of about a kilobyte each, as a file in `folder`.
QString exportOf(const QTemporaryDir& folder, int count, const QString& name) {
    // Ids run from "i0" upwards in list order, which lets a caller check that order is kept. The
    // content of each entry is 1000 letters plus 7 characters of tags. The file is closed when the
    // QFile goes out of scope, so the caller gets the path of a complete file.
    state::EntryList entries;
    const std::string paragraph = "<p>" + std::string(1000, 'x') + "</p>";
    for (int i = 0; i < count; ++i) {
        entries.push_back(test::entry(
            {"i" + std::to_string(i), "Запись " + std::to_string(i), paragraph, {"работа"}}));
    }
    state::AppState s;
    s.entries = std::make_shared<const state::EntryList>(std::move(entries));
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(state::exportJson(s, 1772379000000).content));
    return file.fileName();
}

// The real root layout on a loaded store, in a window of the program's size.
class ImportFlowTest : public ::testing::Test {
protected:
    // The header comes into being when loading ends, so that is dispatched before the window is
    // shown and any test asks for the import button.
    ImportFlowTest() {
        store.dispatch(SetLoading{false});
        root->resize(1400, 1000);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    QAbstractButton* importButton() const {
        return root->header()->button(QStringLiteral("Импорт"));
    }

    // Destroyed in reverse order: the layout first, then the store it works on, then the folder
    // with its files. The layout is held by pointer so that a test can destroy it while the store
    // lives on.
    QTemporaryDir folder;
    state::AppProvider store;
    std::unique_ptr<RootLayout> root = std::make_unique<RootLayout>(store);
};

TEST_F(ImportFlowTest, ALargeFileIsReadWhileTheWindowCarriesOn) {
    constexpr int kEntries = 10000; // some 13 MB of JSON
    const QString path = exportOf(folder, kEntries, QStringLiteral("big.json"));
    int picks = 0;
    // Counts how often a file is asked for, which tells an import that was turned away at the
    // start from one that got as far as the picker.
    root->setFilePicker([&] {
        ++picks;
        return path;
    });

    importButton()->click();
    // The press returns before the file is read; the outcome comes back through the event loop.
    ASSERT_TRUE(root->importRunning());
    EXPECT_FALSE(importButton()->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Called directly because the disabled button would swallow a press. The call has to give up
    // before it asks for a file, so the count stays at 1.
    root->import(); // a second import while one runs is not started
    EXPECT_EQ(picks, 1);

    int turns = 0;
    QTimer ticker;
    // A timer of 0 ms fires whenever the loop comes round. Turns are counted while the import
    // runs, so the count would stay 0 if the reading held up this thread until it was done.
    QObject::connect(&ticker, &QTimer::timeout, [&] { turns += root->importRunning() ? 1 : 0; });
    ticker.start(0);
    // Changes the state in the middle of the import. The result must be added to the state as it
    // is on arrival; putting back a copy from the start would lose this search text.
    store.dispatch(SetSearch{"во время импорта"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->importRunning(); }, 60000));
    EXPECT_GT(turns, 0); // the loop went round while the file was being read

    EXPECT_EQ(root->toast()->message(), QStringLiteral("Импортировано: 10000 записей"));
    EXPECT_EQ(root->toast()->type(), QStringLiteral("info"));
    ASSERT_EQ(store.state().entries->size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(store.state().entries->front()->id, "i0");
    EXPECT_EQ(store.state().searchQuery, "во время импорта");
    EXPECT_TRUE(importButton()->isEnabled());
    // Override cursors form a stack, so null here means the busy cursor was taken off as often as
    // it was put on.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ImportFlowTest, RefusalsAreToldAndChangeNothing) {
    QFile deep(folder.filePath(QStringLiteral("deep.json")));
    ASSERT_TRUE(deep.open(QIODevice::WriteOnly));
    // The brackets balance, but 100000 levels deep. A parser that called itself once per level
    // with no limit could run out of stack; here the depth has to end in an ordinary error
    // message.
    deep.write(QByteArray(100000, '[') + QByteArray(100000, ']'));
    deep.close();
    // A folder with a JSON name: the extension passes, and the failure comes when it is read as a
    // file.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("x.json")));
    // Each case is a path, the toast's message and its type. "notes.txt" is never created, yet it
    // gets the warning about the format and not the read error of "missing.json", so the extension
    // is judged before the file is opened.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {deep.fileName(), QStringLiteral("Неверный формат JSON файла"), QStringLiteral("error")},
        {folder.filePath(QStringLiteral("x.json")), QStringLiteral("Ошибка при импорте файла"),
         QStringLiteral("error")},
        {folder.filePath(QStringLiteral("notes.txt")),
         QStringLiteral("Импорт TXT пока поддерживает только JSON"), QStringLiteral("warn")},
        {folder.filePath(QStringLiteral("missing.json")),
         QStringLiteral("Ошибка при импорте файла"), QStringLiteral("error")},
    };
    for (const auto& [path, message, type] : cases) {
        root->setFilePicker([&] { return path; });
        importButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !root->importRunning(); }, 60000));
        EXPECT_EQ(root->toast()->message(), message) << path.toStdString();
        EXPECT_EQ(root->toast()->type(), type) << path.toStdString();
        EXPECT_TRUE(store.state().entries->empty());
        EXPECT_TRUE(store.state().crashLog->empty()); // nothing logged for a refusal
    }
}

TEST_F(ImportFlowTest, AHugeTitleIsKeptWholeAndShownByItsStart) {
    std::string title = "Начало огромного заголовка ";
    // 8u << 20 is 8,388,608 bytes of UTF-8. The words added after the loop mark the far end of the
    // title, and the last search below looks for them.
    while (title.size() < (8u << 20)) {
        title += "ещё слово ";
    }
    title += "самый конец";
    state::AppState s;
    s.entries = std::make_shared<const state::EntryList>(
        state::EntryList{test::entry({"huge", title, "<p>текст</p>"}),
                         test::entry({"small", "Обычная запись", "<p>текст</p>"})});
    QFile file(folder.filePath(QStringLiteral("huge.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(state::exportJson(s, 1772379000000).content));
    file.close();
    root->setFilePicker([&] { return file.fileName(); });

    importButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->importRunning(); }, 60000));
    ASSERT_EQ(store.state().entries->size(), 2u);
    EXPECT_EQ(store.state().entries->front()->title, title);

    // Both cards are there and paint; each names its entry by the title's start.
    EntryGrid& grid = *root->entriesView()->grid();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    const QString name = list->child(0)->text(QAccessible::Name);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Начало огромного заголовка")));
    // Both sides count UTF-16 units: the first kDisplayChars of the title and one more for the
    // ellipsis.
    EXPECT_EQ(name.size(), static_cast<qsizetype>(state::kDisplayChars) + 1); // and an ellipsis
    EXPECT_TRUE(name.endsWith(QChar(0x2026)));
    // Rendering the window to a pixmap makes the cards paint, so the huge title goes through the
    // drawing code too.
    EXPECT_FALSE(root->grab().isNull());

    // Search reads the same start.
    store.dispatch(state::actions::SetSearch{"огромного"});
    EXPECT_EQ(list->childCount(), 1);
    // These words are in the stored title, as the comparison above showed, but far past the part
    // that search reads, so no card is left.
    store.dispatch(state::actions::SetSearch{"самый конец"});
    EXPECT_EQ(list->childCount(), 0);
}

TEST_F(ImportFlowTest, ALayoutClosedMidImportIsLeftAlone) {
    // Enough entries for the reading to be still under way when the layout is destroyed a few
    // lines on.
    const QString path = exportOf(folder, 2000, QStringLiteral("some.json"));
    root->setFilePicker([&] { return path; });
    importButton()->click();
    ASSERT_TRUE(root->importRunning());
    // Destroys the layout while its import is running. The override cursor belongs to the whole
    // application, so the layout has to take it back on its way out; nobody else would.
    root.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Whenever the worker finishes, its outcome finds no one to deliver to.
    QTest::qWait(500);
    EXPECT_TRUE(store.state().entries->empty());
}

} // namespace
} // namespace quillary::ui

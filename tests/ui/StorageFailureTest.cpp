// A change that storage refuses, seen from the window: the root layout over the real store,
// synchroniser, mirror and database service in a temporary data folder, as the program wires
// them. A full disk must be told for as long as it lasts, with no claim of success, and lose
// nothing.

#include "EntryFixtures.h"
#include "ProgramFixture.h"
#include "state/Exchange.h"
#include "state/Mirror.h"
#include "state/Synchroniser.h"
#include "storage/Migrations.h"
#include "ui/QtExecutor.h"
#include "ui/dialogs/UnsavedDialog.h"
#include "ui/frame/KeptAsideNotice.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Button.h"
#include "ui/widgets/SaveBanner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// An export of `count` entries of about a kilobyte each.
QString exportOf(const QString& folder, int count) {
    state::EntryList entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(test::entry({"i" + std::to_string(i), "Запись " + std::to_string(i),
                                       "<p>" + std::string(1000, 'x') + "</p>"}));
    }
    state::AppState s;
    s.entries = std::make_shared<const state::EntryList>(std::move(entries));
    QFile file(folder + QStringLiteral("/import.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(state::exportJson(s, 1772379000000).content));
    return file.fileName();
}

// Gathers every toast shown while `until` does not hold.
template <typename Until> QSet<QString> watchToasts(Program& program, Until until) {
    QSet<QString> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { shown.insert(program.root->toast()->message()); });
    watch.start(0);
    EXPECT_TRUE(QTest::qWaitFor(until, 20000));
    QTest::qWait(100);
    shown.insert(program.root->toast()->message());
    return shown;
}

// Limits the size of any file this process writes, as a full disk would.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { lift(); }
    void lift() {
        if (m_lifted) {
            return;
        }
        m_lifted = true;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
    }

private:
    rlimit m_saved{};
    void (*m_previous)(int) = nullptr;
    bool m_lifted = false;
};

TEST(StorageFailureTest, AFullDiskIsToldUntilSpaceReturnsAndNothingIsLost) {
    for (const bool copyFails : {true, false}) {
        SCOPED_TRACE(copyFails ? "the copy's file size limit" : "the database's page limit");
        QTemporaryDir folder;
        const QString path = exportOf(folder.path(), 300);
        Program program(folder.path().toStdString() + "/data");
        std::optional<FileSizeLimit> limit;
        const auto setPageLimit = [&](int pages) {
            bool done = false;
            program.service->execute(std::string(storage::kMainDatabase),
                                     "PRAGMA max_page_count = " + std::to_string(pages),
                                     storage::Json::array(), [&done](auto) { done = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        };
        if (copyFails) {
            limit.emplace(64 * 1024); // the change of 300 entries is larger
        } else {
            setPageLimit(40);
        }
        program.root->setFilePicker([path] { return path; });
        program.root->import();
        QSet<QString> shown = watchToasts(program, [&] { return !program.banner().isEmpty(); });
        EXPECT_EQ(program.banner(), QStringLiteral("Изменения не сохраняются: на диске нет места"));
        if (copyFails) {
            // Not on disk anywhere: no claim that it was imported.
            EXPECT_FALSE(shown.contains(QStringLiteral("Импортировано: 300 записей")));
            EXPECT_TRUE(program.sync->unsavedChanges());
        }
        // Later changes claim nothing while the banner stands, and it stands: tried again, still
        // failing.
        program.store.dispatch(PinEntry{"i7"});
        program.root->toastAfterSaving(QStringLiteral("Запись закреплена"), QStringLiteral("info"));
        shown = watchToasts(program, [] { return true; });
        QTest::qWait(400);
        EXPECT_FALSE(program.banner().isEmpty());
        EXPECT_FALSE(shown.contains(QStringLiteral("Запись закреплена")));
        EXPECT_NE(program.root->toast()->message(), QStringLiteral("Запись закреплена"));
        // Room again: the waiting changes are saved without a word from the user, and the
        // banner goes.
        if (copyFails) {
            limit->lift();
        } else {
            setPageLimit(1073741823);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.banner().isEmpty(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.sync->settled(); }, 20000));
        EXPECT_EQ(program.rows(), 300);
        EXPECT_FALSE(program.sync->unsavedChanges());
        EXPECT_EQ(program.store.state().entries->size(), 300u);
    }
}

TEST(StorageFailureTest, ClosingWithUnsavedChangesOffersAFileFirst) {
    QTemporaryDir folder;
    QTemporaryDir downloads;
    const QString path = exportOf(folder.path(), 300);
    Program program(folder.path().toStdString() + "/data");
    program.root->setDownloadsFolder(downloads.path());
    program.mirror->setRetryDelay(std::chrono::hours(1)); // the copy stays unwritten
    FileSizeLimit limit(64 * 1024);
    program.root->setFilePicker([path] { return path; });
    program.root->import();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.banner().isEmpty(); }, 20000));
    ASSERT_TRUE(program.sync->saveFailure().has_value());

    int closed = 0;
    program.root->askBeforeClosing(*program.sync->saveFailure(), [&] { ++closed; });
    UnsavedDialog* dialog = program.root->unsavedDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->message()->text().contains(QStringLiteral("на диске нет места")));
    EXPECT_EQ(QApplication::focusWidget(), dialog->exportButton());
    // The export cannot be written either: the dialog says so and stays.
    QTest::keyClick(dialog->exportButton(), Qt::Key_Space);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->message()->text().contains(QStringLiteral("тоже не удалось")));
    // "Отмена" keeps the window.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(closed, 0);

    // With room for the file (not for the copy), the journal goes to the file and the window
    // closes.
    limit.lift();
    FileSizeLimit roomForTheExport(8 << 20);
    program.root->askBeforeClosing(*program.sync->saveFailure(), [&] { ++closed; });
    dialog = program.root->unsavedDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    const QStringList files = QDir(downloads.path()).entryList({QStringLiteral("*.json")});
    ASSERT_EQ(files.size(), 1);
    QFile exported(downloads.path() + QStringLiteral("/") + files[0]);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(exported.readAll().toStdString())["entries"].size(), 300u);
}

TEST(StorageFailureTest, ACopyKeptAsideAtTheStartIsNamedUntilHidden) {
    QTemporaryDir folder;
    const std::filesystem::path data = folder.path().toStdString() + "/data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "quillary-state.json") << "{\"entries\": [ broken";
    Program program(data);
    const auto& aside = program.sync->keptAside();
    ASSERT_TRUE(aside.has_value());
    program.root->noticeKeptAside(QString::fromStdString(aside->file), aside->journalEmpty);
    SaveBanner* banner = program.root->saveBanner();
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("Журнал пуст")));
    EXPECT_TRUE(banner->text().contains(QString::fromStdString(aside->file)));
    EXPECT_TRUE(std::filesystem::exists(data / aside->file));
    // A failure to save goes over it while it lasts; the notice comes back after.
    program.root->setSaveFailure(std::string("No space left on device"));
    EXPECT_EQ(banner->text(), QStringLiteral("Изменения не сохраняются: на диске нет места"));
    EXPECT_FALSE(banner->hideButton()->isVisible());
    program.root->setSaveFailure(std::nullopt);
    EXPECT_TRUE(banner->text().contains(QString::fromStdString(aside->file)));
    ASSERT_TRUE(banner->hideButton()->isVisible());
    QTest::keyClick(banner->hideButton(), Qt::Key_Space);
    EXPECT_TRUE(banner->text().isEmpty());
    EXPECT_FALSE(banner->isVisible());
}

// A change log with a damaged line: the window names the file it was kept as and what was read.
TEST(StorageFailureTest, ADamagedChangeLogIsNamedWithWhatWasReadOfIt) {
    QTemporaryDir folder;
    const std::filesystem::path data = folder.path().toStdString() + "/data";
    std::filesystem::create_directories(data);
    {
        Program program(data);
        program.store.dispatch(AddEntry{test::entry({"e1", "Первая"})});
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.sync->settled(); }, 10000));
        program.store.dispatch(AddEntry{test::entry({"e2", "Вторая"})});
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.sync->settled(); }, 10000));
    }
    std::string log;
    {
        std::ifstream in(data / "quillary-state.changes", std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(in), {});
    }
    log[log.find('\n') + 20] ^= 1; // inside the first change, with more after it
    std::ofstream(data / "quillary-state.changes", std::ios::binary | std::ios::trunc) << log;

    Program program(data);
    const auto& kept = program.sync->keptAside();
    ASSERT_TRUE(kept.has_value());
    ASSERT_TRUE(kept->log.has_value());
    program.root->showNotice(keptAsideNotice(*kept));
    const QString text = program.banner();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Файл последних изменений журнала повреждён")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(kept->log->file)));
    EXPECT_TRUE(text.contains(QStringLiteral("не прочитано — 1")));
    EXPECT_TRUE(std::filesystem::exists(data / kept->log->file));
}

// Each kind of file kept aside is told in words of its own, naming the file.
TEST(StorageFailureTest, EachKindOfFileKeptAsideIsToldByName) {
    using Why = state::Mirror::ReadResult::KeptLog::Why;
    const auto log = [](Why why) {
        state::Mirror::ReadResult::KeptLog kept;
        kept.why = why;
        kept.file = "quillary-state.unreadable-2026-12-18T10-00-00.changes";
        kept.applied = 3;
        kept.unreadable = 1;
        return kept;
    };
    const struct {
        state::Synchroniser::KeptAside kept;
        const char* starts;
    } cases[] = {
        {{"c.json", false, false, std::nullopt}, "Копию журнала не удалось прочитать"},
        {{"c.json", true, false, std::nullopt}, "Журнал пуст"},
        {{"c.json", false, true, log(Why::Unmatched)}, "На месте копии журнала был другой файл"},
        {{"", false, false, log(Why::Damaged)}, "Файл последних изменений журнала повреждён"},
        {{"", false, false, log(Why::Unmatched)}, "Найден файл изменений от другой копии"},
        {{"", false, false, log(Why::Empty)}, "Файл последних изменений журнала оказался пустым"},
    };
    for (const auto& c : cases) {
        const QString text = keptAsideNotice(c.kept);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.starts))) << text.toStdString();
        if (!c.kept.file.empty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("«c.json»"))) << text.toStdString();
        }
        if (c.kept.log) {
            EXPECT_TRUE(text.contains(QString::fromStdString("«" + c.kept.log->file + "»")))
                << text.toStdString();
        }
    }
}

TEST(StorageFailureTest, AStoredImportIsAnnouncedOnceItIsStored) {
    QTemporaryDir folder;
    const QString path = exportOf(folder.path(), 50);
    Program program(folder.path().toStdString() + "/data");
    program.root->setFilePicker([path] { return path; });
    program.root->import();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return program.root->toast()->message() == QStringLiteral("Импортировано: 50 записей");
        },
        20000));
    // By then it is on disk: a start after a crash now would find it in the copy, and the
    // database follows.
    const auto copy =
        state::Mirror(folder.path().toStdString() + "/data", [](const std::string&) {}).read(false);
    EXPECT_EQ(copy.content.entries->size(), 50u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.rows() == 50; }, 5000));
}

} // namespace
} // namespace quillary::ui

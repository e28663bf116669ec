// A change that storage refuses, seen from the window: the root layout over the real store,
// synchroniser, mirror and database service in a temporary data folder, as the program wires
// them. A full disk must give the error toast and no claim of success.

#include "EntryFixtures.h"
#include "state/Exchange.h"
#include "state/Mirror.h"
#include "state/Synchroniser.h"
#include "storage/Migrations.h"
#include "ui/QtExecutor.h"
#include "ui/RootLayout.h"
#include "ui/Toast.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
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

struct Program {
    explicit Program(const std::filesystem::path& folder) {
        storage::DatabaseService::Options options;
        options.dataFolder = [folder]() -> storage::Result<std::filesystem::path> {
            return folder;
        };
        options.pool.maxConnections = 1; // a setting made through it holds for every request
        service = std::make_unique<storage::DatabaseService>(storage::programMigrations(),
                                                             qtExecutor(&context), options);
        mirror = std::make_unique<state::Mirror>(folder, [](const std::string&) {});
        sync = std::make_unique<state::Synchroniser>(
            store, service.get(), *mirror, qtExecutor(&context), [](const std::string&) {});
        root = std::make_unique<RootLayout>(store);
        sync->setSaveFailedHandler([this](const std::string&) {
            root->showToast(QStringLiteral("Не удалось сохранить изменения"),
                            QStringLiteral("error"));
        });
        root->resize(1400, 1000);
        root->show();
        sync->start();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !store.state().isLoading; }, 10000));
    }
    ~Program() {
        root.reset();
        sync->setSaveFailedHandler({});
        sync->flush();
        service->shutdown();
    }

    QObject context;
    state::AppProvider store;
    std::unique_ptr<storage::DatabaseService> service;
    std::unique_ptr<state::Mirror> mirror;
    std::unique_ptr<state::Synchroniser> sync;
    std::unique_ptr<RootLayout> root;
};

// Imports the file and gathers every toast shown until the error one.
QSet<QString> importAndWatch(Program& program, const QString& path) {
    QSet<QString> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { shown.insert(program.root->toast()->message()); });
    watch.start(0);
    program.root->setFilePicker([path] { return path; });
    program.root->import();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return program.root->toast()->type() == QStringLiteral("error") &&
                   (program.sync->settled() || program.sync->waitingForCopy());
        },
        20000));
    QTest::qWait(100);
    shown.insert(program.root->toast()->message());
    return shown;
}

TEST(StorageFailureTest, AFullDiskGivesTheErrorAndNoClaimOfSuccess) {
    for (const bool mirrorFull : {false, true}) {
        SCOPED_TRACE(mirrorFull ? "the mirror's file size limit" : "the database's page limit");
        QTemporaryDir folder;
        const QString path = exportOf(folder.path(), 300);
        Program program(folder.path().toStdString() + "/data");
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (mirrorFull) {
            rlimit limited = saved;
            limited.rlim_cur = 64 * 1024; // the journal's copy of 300 entries is larger
            setrlimit(RLIMIT_FSIZE, &limited);
        } else {
            bool done = false;
            program.service->execute(std::string(storage::kMainDatabase),
                                     "PRAGMA max_page_count = 40", storage::Json::array(),
                                     [&done](auto) { done = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        }
        const QSet<QString> shown = importAndWatch(program, path);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_TRUE(shown.contains(QStringLiteral("Не удалось сохранить изменения")));
        EXPECT_FALSE(shown.contains(QStringLiteral("Импортировано: 300 записей")));
        // Nothing is lost meanwhile: the change stays in the program, to be saved again.
        EXPECT_EQ(program.store.state().entries->size(), 300u);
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
    // By then the rows are in the data file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path().toStdString() + "/data/quillary.db").c_str(), &db),
              SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 50);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

} // namespace
} // namespace quillary::ui

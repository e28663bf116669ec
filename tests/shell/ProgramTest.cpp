#include "storage/DataFolder.h"
#include "storage/Migrations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace std::chrono_literals;

// The program itself, started headless with its configuration folder in a temporary place.
class ProgramTest : public ::testing::Test {
protected:
    void start(const QString& configHome) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUILLARY_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Waits, without a time assertion, for `ready` to hold (or the generous limit to pass).
    template <typename Ready> bool eventually(Ready ready) {
        QElapsedTimer timer;
        timer.start();
        while (!ready()) {
            if (timer.elapsed() > 30000 || program.state() == QProcess::NotRunning) {
                return ready();
            }
            QTest::qWait(50);
        }
        return true;
    }

    // Whether the program has its SIGTERM and SIGINT handlers in place (Linux's process status).
    bool catchesSignals() {
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:")) {
                const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
                const qulonglong wanted = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
                return (caught & wanted) == wanted;
            }
        }
        return false;
    }

    void terminate(int signal) {
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    // The data folder under `home`.
    QString dataFolder() const {
        return home.filePath(QString::fromUtf8(quillary::storage::kApplicationId.data(),
                                               quillary::storage::kApplicationId.size()));
    }
    // Starts the program once so that it makes its data file, and ends it; the file.
    QString madeDataFile();

    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcess program;
};

int ledgerRows(const QString& file);

QString ProgramTest::madeDataFile() {
    const QString file = dataFolder() + QStringLiteral("/quillary.db");
    start(home.path());
    EXPECT_TRUE(eventually([&] { return ledgerRows(file) == 1 && catchesSignals(); }));
    terminate(SIGTERM);
    return file;
}

int ledgerRows(const QString& file) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT count(*) FROM " +
                                std::string(quillary::storage::kLedgerTable) +
                                " WHERE version = 1 AND execution_time <> -1";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            rows = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

TEST_F(ProgramTest, FirstStartCreatesAndMigratesTheDataFileThenEndsOnSignals) {
    const QString file = home.filePath(QString::fromUtf8(quillary::storage::kApplicationId.data(),
                                                         quillary::storage::kApplicationId.size()) +
                                       QStringLiteral("/quillary.db"));
    for (const int signal : {SIGTERM, SIGINT}) { // the second start finds the file migrated
        start(home.path());
        EXPECT_TRUE(eventually([&] { return ledgerRows(file) == 1 && catchesSignals(); }));
        terminate(signal);
        EXPECT_EQ(program.readAllStandardError().trimmed(), QByteArray());
        EXPECT_EQ(ledgerRows(file), 1);
    }
}

TEST_F(ProgramTest, AnUnusableDataFolderIsReportedAndTheWindowStays) {
    QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start(blocker.fileName());
    QByteArray errors;
    EXPECT_TRUE(eventually([&] {
        errors += program.readAllStandardError();
        return errors.contains("\n");
    }));
    EXPECT_EQ(errors.split('\n').front(),
              QByteArray("Failed to init DB: Couldn't create app config dir"));
    EXPECT_EQ(program.state(), QProcess::Running);
    terminate(SIGTERM);
}

TEST_F(ProgramTest, AfterTheLoadTheMirrorHoldsTheJournal) {
    const QString folder = dataFolder();
    const QString file = madeDataFile();
    ASSERT_FALSE(HasFailure());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "INSERT INTO entries (id, title, content, tags, createdAt, updatedAt) "
                         "VALUES ('journal-entry-1', 'Запись', '<p>текст</p>', '[\"api\"]', "
                         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    QFile mirror(folder + QStringLiteral("/quillary-state.json"));
    mirror.remove();
    start(home.path());
    EXPECT_TRUE(eventually([&] {
        return mirror.open(QIODevice::ReadOnly) &&
               (mirror.readAll().contains("\"id\":\"journal-entry-1\"") || (mirror.close(), false));
    }));
    terminate(SIGTERM);
}

TEST_F(ProgramTest, ASignalEndsARunWhoseJournalHoldsAHugeTitle) {
    const QString folder = dataFolder();
    const QString file = madeDataFile();
    ASSERT_FALSE(HasFailure());
    {
        std::string title = "Огромный заголовок ";
        while (title.size() < (8u << 20)) {
            title += "ещё слово ";
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO entries (id, title, content, tags, createdAt, "
                                     "updatedAt) VALUES ('huge', ?1, '<p>текст</p>', '[]', "
                                     "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                                     -1, &insert, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(insert, 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    // Once while the journal is being loaded, once after its first copy is stored.
    for (const bool loaded : {false, true}) {
        QFile mirror(folder + QStringLiteral("/quillary-state.json"));
        mirror.remove();
        start(home.path());
        ASSERT_TRUE(
            eventually([&] { return catchesSignals() && (!loaded || mirror.size() > (8 << 20)); }));
        terminate(SIGTERM);
    }
}

TEST_F(ProgramTest, AFatalStartFailureEndsWithStatus101) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLARY_BINARY), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 101);
    EXPECT_TRUE(program.readAllStandardError().contains("\nFailed to run the application: "));
}

} // namespace

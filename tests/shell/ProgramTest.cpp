/*
 * Runs the built program as a child process and judges it from outside: by its standard error, its
 * exit status and the files it leaves. Tests that need stored entries insert them through SQLite
 * before the start, then poll with `eventually` until the program shows how far it has come, and
 * end it with a signal. The last test starts the process itself, because it needs a platform name
 * that cannot work.
 */
#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

TEST_F(ProgramTest, FirstStartCreatesAndMigratesTheDataFileThenEndsOnSignals) {
    const QString file = home.filePath(QString::fromUtf8(quillary::storage::kApplicationId.data(),
                                                         quillary::storage::kApplicationId.size()) +
                                       QStringLiteral("/quillary.db"));
    for (const int signal : {SIGTERM, SIGINT}) { // the second start finds the file migrated
        start(home.path());
        // SIGTERM and SIGINT kill a process that has not yet installed its handlers, so the wait
        // covers those as well as the ledger row.
        EXPECT_TRUE(eventually([&] { return ledgerRows(file) == 1 && catchesSignals(); }));
        terminate(signal);
        EXPECT_EQ(program.readAllStandardError().trimmed(), QByteArray());
        EXPECT_EQ(ledgerRows(file), 1);
    }
}

TEST_F(ProgramTest, AnUnusableDataFolderIsReportedAndTheWindowStays) {
    // A plain file stands where the home folder should be, so no folder can be created beneath it,
    // whatever the user's permissions.
    QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start(blocker.fileName());
    QByteArray errors;
    EXPECT_TRUE(eventually([&] {
        // Each read takes only what has arrived, so the pieces are joined until the first line is
        // whole.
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
    // A fatal assertion inside a helper returns from that helper only; the test has to stop
    // itself.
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
    // A copy already there would satisfy the wait below without this run having written it.
    mirror.remove();
    start(home.path());
    EXPECT_TRUE(eventually([&] {
        // Until the entry appears, the comma expression closes the file and yields false; an open
        // QFile would refuse the next `open`.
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
        // The size counts UTF-8 bytes, so the title ends at 8388608 bytes or slightly more.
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
        // SQLITE_STATIC makes no copy: `title` must stay unchanged until the statement is
        // finalized.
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
    // Qt aborts after a fatal message by default, which QProcess would report as a crash; a normal
    // exit is required here.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 101);
    EXPECT_TRUE(program.readAllStandardError().contains("\nFailed to run the application: "));
}

} // namespace

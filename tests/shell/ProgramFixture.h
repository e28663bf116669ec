#pragma once

#include "storage/DataFolder.h"
#include "storage/Migrations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The program itself, started headless with its configuration folder in a temporary place.
class ProgramTest : public ::testing::Test {
protected:
    // What the program runs with: headless, its configuration and runtime folders the test's.
    QProcessEnvironment environment(const QString& configHome) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return env;
    }

    void start(const QString& configHome) { start(program, environment(configHome)); }
    static void start(QProcess& process, const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUILLARY_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits, without a time assertion, for `ready` to hold (or the generous limit to pass, or
    // `watched` to end).
    template <typename Ready> static bool eventually(Ready ready, const QProcess& watched) {
        QElapsedTimer timer;
        timer.start();
        while (!ready()) {
            if (timer.elapsed() > 30000 || watched.state() == QProcess::NotRunning) {
                return ready();
            }
            QTest::qWait(50);
        }
        return true;
    }
    template <typename Ready> bool eventually(Ready ready) {
        return eventually(std::move(ready), program);
    }

    // Whether the program has its SIGTERM and SIGINT handlers in place (Linux's process status).
    static bool catchesSignals(const QProcess& process) {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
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
    bool catchesSignals() { return catchesSignals(program); }

    static void terminate(QProcess& process, int signal) {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
    void terminate(int signal) { terminate(program, signal); }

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

// The number of applied migrations in the ledger of `file` (-1 when it cannot be read).
inline int ledgerRows(const QString& file) {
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

inline QString ProgramTest::madeDataFile() {
    const QString file = dataFolder() + QStringLiteral("/quillary.db");
    start(home.path());
    EXPECT_TRUE(eventually([&] { return ledgerRows(file) == 1 && catchesSignals(); }));
    terminate(SIGTERM);
    return file;
}

} // namespace

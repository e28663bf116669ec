#include "shell/SingleInstance.h"

#include "ProgramFixture.h"
#include "shell/AlreadyOpenWindow.h"
#include "storage/FolderLock.h"
#include "ui/theme/Button.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <filesystem>
#include <optional>

namespace {

// Every file and folder under `root`, by its path inside it, with the bytes of each file.
QMap<QString, QByteArray> contentsOf(const QString& root) {
    QMap<QString, QByteArray> found;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        QFile file(path);
        const QString name = QDir(root).relativeFilePath(path);
        if (walk.fileInfo().isDir()) {
            found.insert(name + QLatin1Char('/'), {});
        } else if (file.open(QIODevice::ReadOnly)) {
            found.insert(name, file.readAll());
        } else {
            found.insert(name, QByteArray("<unreadable>"));
        }
    }
    return found;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A session bus of the test's own, so that the programs meet nobody else's.
class PrivateBus final {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(10000)) {
            while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
            }
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        }
    }
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

enum class Channel { SessionBus, Socket };

void PrintTo(Channel channel, std::ostream* out) {
    *out << (channel == Channel::SessionBus ? "session bus" : "socket");
}

// Two starts of the program on one data folder, through each way the second can reach the first.
class SingleInstanceTest : public ProgramTest, public ::testing::WithParamInterface<Channel> {
protected:
    void SetUp() override {
        if (GetParam() == Channel::SessionBus) {
            bus.emplace();
            ASSERT_FALSE(bus->address().isEmpty()) << "no private session bus";
        }
    }

    // The program's environment: the private bus, or no bus at all (nor a display to start one).
    QProcessEnvironment env(const QString& report) const {
        QProcessEnvironment env = environment(home.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (bus) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        } else {
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        }
        env.insert(QStringLiteral("QUILLARY_STARTUP_REPORT"), report);
        return env;
    }
    QString lockFile() const { return dataFolder() + QStringLiteral("/quillary.lock"); }
    std::optional<quillary::shell::HolderNote> note() const {
        return quillary::shell::parseNote(readAll(lockFile()).toStdString());
    }
    // Whether `process` holds the folder and is done with its start: loaded, first copy stored,
    // the day's backup made, and listening where its note says.
    bool settled(const QProcess& process, const QString& report) const {
        const auto holder = note();
        return holder && holder->pid == process.processId() &&
               (GetParam() == Channel::Socket || !holder->busName.isEmpty()) &&
               !holder->socketPath.isEmpty() && readAll(report).contains("\nmirror ") &&
               !QDir(dataFolder() + QStringLiteral("/backups"))
                    .entryList({QStringLiteral("quillary-*.db")}, QDir::Files)
                    .isEmpty() &&
               catchesSignals(process);
    }

    std::optional<PrivateBus> bus;
    QTemporaryDir scratch; // the start-up reports, outside the data folder
};

TEST_P(SingleInstanceTest, ASecondStartBringsTheFirstForwardTouchingNothingAndAKilledFirstFreesIt) {
    const QString firstReport = scratch.filePath(QStringLiteral("first"));
    start(program, env(firstReport));
    ASSERT_TRUE(eventually([&] { return settled(program, firstReport); }))
        << program.readAllStandardError().toStdString();
    const auto before = contentsOf(dataFolder());

    QProcess second;
    const QString secondReport = scratch.filePath(QStringLiteral("second"));
    start(second, env(secondReport));
    const qint64 secondPid = second.processId();
    ASSERT_TRUE(second.waitForFinished(30000)); // a guard: it ends without a window
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError(),
              QByteArray("The journal is open in another copy of the program: its window was "
                         "brought forward\n"));
    EXPECT_FALSE(QFile::exists(secondReport)) << "the second start loaded the journal";
    EXPECT_EQ(contentsOf(dataFolder()), before);

    const QByteArray told =
        QByteArray("Brought the window forward for another start (pid ") +
        QByteArray::number(secondPid) +
        (GetParam() == Channel::SessionBus ? ", session bus)\n" : ", socket)\n");
    QByteArray firstErrors;
    EXPECT_TRUE(eventually([&] {
        firstErrors += program.readAllStandardError();
        return firstErrors.contains(told);
    })) << firstErrors.toStdString();

    // A holder killed outright leaves its lock to the next start at once: it loads and runs.
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(30000));
    QProcess third;
    const QString thirdReport = scratch.filePath(QStringLiteral("third"));
    start(third, env(thirdReport));
    EXPECT_TRUE(eventually([&] { return settled(third, thirdReport); }, third))
        << third.readAllStandardError().toStdString();
    terminate(third, SIGTERM);
    EXPECT_EQ(third.readAllStandardError(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Channels, SingleInstanceTest,
                         ::testing::Values(Channel::SessionBus, Channel::Socket),
                         [](const auto& info) {
                             return info.param == Channel::SessionBus ? "SessionBus" : "Socket";
                         });

// A lock held by a process that answers nothing: the second start says so in its window, touches
// nothing, and calls nothing the lock file names but cannot vouch for.
TEST_F(ProgramTest, WhereTheHolderDoesNotAnswerTheMessageShowsAndNothingIsTouched) {
    madeDataFile();
    ASSERT_FALSE(HasFailure());
    const QString lockFile = dataFolder() + QStringLiteral("/quillary.lock");

    // Somebody else's socket, named in a well-formed note: never to be connected to.
    QTemporaryDir elsewhere;
    QLocalServer stranger;
    ASSERT_TRUE(stranger.listen(elsewhere.filePath(QStringLiteral("stranger.socket"))));
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), lockFile,
                                           QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    {
        QFile note(lockFile);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly | QIODevice::Truncate));
        note.write(QByteArray("quillary-holder 1\npid ") + QByteArray::number(holder.processId()) +
                   "\nbus :1.0\nsocket " + stranger.fullServerName().toUtf8() + "\nend\n");
    }
    const auto before = contentsOf(dataFolder());

    QProcessEnvironment env = environment(home.path());
    QTemporaryDir scratch;
    env.insert(QStringLiteral("QUILLARY_STARTUP_REPORT"), scratch.filePath(QStringLiteral("r")));
    start(program, env);
    QByteArray errors;
    ASSERT_TRUE(eventually([&] {
        errors += program.readAllStandardError();
        return errors.contains("\n");
    }));
    EXPECT_EQ(errors, QByteArray("The journal is open in another copy of the program, which did "
                                 "not answer\n"));
    QTest::qWait(500);
    EXPECT_EQ(program.state(), QProcess::Running) << "the message is not waiting to be read";
    EXPECT_FALSE(stranger.hasPendingConnections());
    EXPECT_EQ(contentsOf(dataFolder()), before);
    EXPECT_FALSE(QFile::exists(scratch.filePath(QStringLiteral("r"))));
    terminate(SIGTERM);
    EXPECT_EQ(contentsOf(dataFolder()), before);

    holder.kill();
    holder.waitForFinished(10000);
}

// What a note in a lock file may say: names of the expected shape only, whole notes only.
TEST(HolderNoteTest, OnlyWholeWellFormedNotesAreRead) {
    using quillary::shell::parseNote;
    const quillary::shell::HolderNote written{
        4242, QStringLiteral(":1.17"), QStringLiteral("/run/user/1000/quillary-0123.socket")};
    const std::string text = quillary::shell::formatNote(written);
    const auto read = parseNote(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pid, 4242);
    EXPECT_EQ(read->busName, written.busName);
    EXPECT_EQ(read->socketPath, written.socketPath);
    // A later version's lines are passed over; what follows the end is no part of the note.
    EXPECT_TRUE(parseNote("quillary-holder 1\npid 7\ncolour blue\nend\ngarbage"));

    for (const std::string& bad : std::vector<std::string>{
             std::string(), text.substr(0, text.size() - 1), "quillary-holder 2\npid 7\nend\n",
             "quillary-holder 1\nend\n", "quillary-holder 1\npid 0\nend\n",
             "quillary-holder 1\npid 7x\nend\n",
             "quillary-holder 1\npid 7\nbus com.quillary.app\nend\n",
             "quillary-holder 1\npid 7\nbus :1.2; rm -rf\nend\n",
             "quillary-holder 1\npid 7\nsocket relative.socket\nend\n",
             "quillary-holder 1\npid 7\nsocket /tmp/a\tb\nend\n",
             "quillary-holder 1\npid 7\nsocket\nend\n"}) {
        EXPECT_FALSE(parseNote(bad)) << bad;
    }
}

TEST(AlreadyOpenWindowTest, SaysWhyAndClosesByItsButtonEnterOrEscape) {
    for (const int key : {0, int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        quillary::shell::AlreadyOpenWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.accessibleDescription(),
                  QStringLiteral("Журнал уже открыт другой копией программы"));
        EXPECT_EQ(window.closeButton()->accessibleName(), QStringLiteral("Закрыть"));
        EXPECT_TRUE(window.closeButton()->focusPolicy() & Qt::TabFocus);
        if (key == 0) {
            QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(&window, Qt::Key(key));
        }
        EXPECT_FALSE(window.isVisible()) << key;
    }
}

} // namespace

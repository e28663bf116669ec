// Reminders through a real notification daemon (dunst, on a private session bus and a virtual
// display of its own, started by with-dunst.sh, or by that bus on the first call): what it showed
// is read back from its history.

#include "state/Dates.h"
#include "state/Store.h"
#include "ui/frame/ReminderService.h"
#include "ui/frame/RootLayout.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <ostream>
#include <signal.h>

// Failures print the texts themselves.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace quillary::ui {
namespace {

using namespace state::actions;

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

// Whether the daemon runs now; asking the bus does not start it.
bool daemonRunning() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotifications).value();
}

// Ends the daemon the bus started, as a logout or a crash would.
void stopDaemon() {
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(kNotifications).value();
    ASSERT_GT(pid, 0u);
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([] { return !daemonRunning(); }, 10000));
}

// Sets a variable of the environment the bus starts services in.
void setActivationEnvironment(const QString& name, const QString& value) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    QDBusArgument variables;
    variables.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    variables.beginMapEntry();
    variables << name << value;
    variables.endMapEntry();
    variables.endMap();
    call << QVariant::fromValue(variables);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// The text the daemon draws: its message is markup (the summary in bold, a line break, the body).
QString drawn(const QString& message) {
    QXmlStreamReader xml(QStringLiteral("<m>") + message + QStringLiteral("</m>"));
    QString text;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::Characters) {
            text += xml.text();
        }
    }
    return xml.hasError() ? QStringLiteral("not markup: ") + message : text;
}

QString dunstctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The notifications the daemon showed since the last call: each one's summary and body.
struct Shown {
    QString app;
    QString summary;
    QString body;    // as it was sent
    QString message; // as it was drawn
};
// `expected`: a daemon must be there to ask. Asking never starts one.
std::vector<Shown> shownSince(int& seen, bool expected = true) {
    QTest::qWait(300); // the calls are answered asynchronously
    std::vector<Shown> shown;
    if (!daemonRunning()) {
        if (expected) {
            ADD_FAILURE() << "no notification daemon";
        }
        return shown;
    }
    dunstctl({QStringLiteral("close-all")});
    QTest::qWait(200);
    // The daemon's history, asked of it directly: a list of dictionaries.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kNotifications, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("NotificationListHistory"));
    call.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (expected) {
            ADD_FAILURE() << "no history from the daemon";
        }
        return shown;
    }
    const QDBusArgument history = reply.arguments().at(0).value<QDBusArgument>();
    int newest = seen;
    history.beginArray();
    while (!history.atEnd()) {
        QVariantMap n;
        history >> n;
        const int id = n.value(QStringLiteral("id")).toInt();
        if (id > seen) {
            shown.push_back({n.value(QStringLiteral("appname")).toString(),
                             n.value(QStringLiteral("summary")).toString(),
                             n.value(QStringLiteral("body")).toString(),
                             n.value(QStringLiteral("message")).toString()});
            newest = std::max(newest, id);
        }
    }
    history.endArray();
    seen = newest;
    return shown;
}

state::EntryPtr reminding(std::string id, std::string title, std::string day, bool on = true,
                          bool deleted = false, bool archived = false) {
    state::Entry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.content = "<p>x</p>";
    e.createdAt = "2026-03-01T08:00:00.000Z";
    e.updatedAt = e.createdAt;
    e.scheduledDate = std::move(day);
    e.reminder = on;
    e.deleted = deleted;
    e.archived = archived;
    return std::make_shared<const state::Entry>(std::move(e));
}

// Milliseconds of a local time in Moscow (UTC+3, no summer time).
std::int64_t moscow(const char* isoLocal) {
    return *state::parseTimestamp(std::string(isoLocal) + "+03:00");
}

class ReminderNotifyTest : public ::testing::Test {
public:
    ReminderNotifyTest() {
        state::setLocalTimeZone("Europe/Moscow");
        store.dispatch(SetLoading{false});
        shownSince(seen, false); // whatever an earlier test left
    }

    std::unique_ptr<ReminderService> service(const char* now) {
        auto s = std::make_unique<ReminderService>(
            store, std::filesystem::path(folder.path().toStdString()),
            [this](const std::string& line) { diagnostics.push_back(line); });
        clock = moscow(now);
        s->setClock([this] { return clock; });
        return s;
    }

    // Whether the reminder is remembered as notified in the data folder.
    bool delivered(const char* day, const char* id) const {
        state::reminders::Delivered file(std::filesystem::path(folder.path().toStdString()) /
                                         "reminders-delivered");
        file.load();
        return file.has(day, id);
    }

    QTemporaryDir folder;
    state::AppProvider store;
    std::int64_t clock = 0;
    std::vector<std::string> diagnostics;
    int seen = 0;
};

TEST_F(ReminderNotifyTest, TodaysReminderIsShownOnceEvenAcrossARestart) {
    store.dispatch(ImportData{{reminding("r1", "Созвон с командой", "2026-03-10"),
                               reminding("off", "Без напоминания", "2026-03-10", false),
                               reminding("trash", "В корзине", "2026-03-10", true, true),
                               reminding("arch", "В архиве", "2026-03-10", true, false, true),
                               reminding("later", "Завтра", "2026-03-11")},
                              {}});
    {
        auto reminders = service("2026-03-10T08:59:00");
        reminders->check();
        EXPECT_TRUE(shownSince(seen).empty()) << "not before the chosen time";
        clock = moscow("2026-03-10T09:00:00");
        reminders->check();
        const auto shown = shownSince(seen);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].app, QStringLiteral("Квиллари"));
        EXPECT_EQ(shown[0].summary, QStringLiteral("Напоминание"));
        EXPECT_EQ(shown[0].body, QStringLiteral("Созвон с командой"));
        reminders->check();
        EXPECT_TRUE(shownSince(seen).empty()) << "once a day";
    }
    {
        auto restarted = service("2026-03-10T15:00:00");
        restarted->start();
        EXPECT_TRUE(shownSince(seen).empty()) << "a restart does not repeat it";

        // A reminder turned on for today, after its time, comes a moment later.
        auto late = std::make_shared<state::Entry>(*reminding("late", "Поздно", "2026-03-10"));
        store.dispatch(AddEntry{late});
        QTest::qWait(1500);
        const auto turnedOn = shownSince(seen);
        ASSERT_EQ(turnedOn.size(), 1u);
        EXPECT_EQ(turnedOn[0].body, QStringLiteral("Поздно"));

        // Midnight passes while it runs: the next day's reminder comes at its time.
        clock = moscow("2026-03-11T00:01:00");
        restarted->check();
        EXPECT_TRUE(shownSince(seen).empty());
        clock = moscow("2026-03-11T09:30:00");
        restarted->check();
        const auto next = shownSince(seen);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].body, QStringLiteral("Завтра"));
    }
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ReminderNotifyTest, ACardSaysItsProjectAndTheChosenTimeHolds) {
    state::Project p;
    p.id = "p1";
    p.title = "Релиз 2.0";
    auto card = std::make_shared<state::Entry>(*reminding("c1", "Выпустить сборку", "2026-03-10"));
    card->projectId = "p1";
    store.dispatch(ImportData{{card}, {std::make_shared<const state::Project>(p)}});
    auto reminders = service("2026-03-10T09:30:00");
    reminders->setReminderMinute(10 * 60);
    EXPECT_TRUE(shownSince(seen).empty()) << "10:00 now";
    clock = moscow("2026-03-10T10:00:00");
    reminders->check();
    const auto shown = shownSince(seen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].body, QStringLiteral("Выпустить сборку — Релиз 2.0"));
    // The setting is the data folder's.
    EXPECT_EQ(service("2026-03-10T10:00:00")->reminderMinute(), 10 * 60);
}

TEST_F(ReminderNotifyTest, TheNotificationsOpenShowsItsEntryInTheWindow) {
    store.dispatch(ImportData{{reminding("r1", "Открыть меня", "2026-03-10")}, {}});
    RootLayout root(store);
    root.resize(1200, 800);
    root.show();
    auto reminders = service("2026-03-10T09:00:00");
    QObject::connect(reminders.get(), &ReminderService::openRequested, &root,
                     &RootLayout::openFromReminder); // as the program wires them
    QSignalSpy opened(reminders.get(), &ReminderService::openRequested);
    reminders->check();
    QTest::qWait(300);
    dunstctl({QStringLiteral("action"), QStringLiteral("0")}); // the daemon's own default action
    ASSERT_TRUE(opened.wait(3000));
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("r1"));
    ASSERT_NE(root.viewer(), nullptr);
    EXPECT_EQ(root.rootState().viewedEntry, "r1");
}

// The daemon is only installed: the first call starts it. A server that reads bodies as markup
// gets `&`, `<` and `>` escaped and draws the title as typed; after it ends, the next server
// started is asked afresh, and one that reads plain text gets the title as typed.
TEST_F(ReminderNotifyTest, ActivatedServiceShowsTheTitleAsTypedAndIsAskedAgainAfterARestart) {
    ASSERT_FALSE(daemonRunning()) << "here the daemon must start on demand";
    const QString typed = QStringLiteral("R&D <срочно> отчёт & план");
    const QString plain = QStringLiteral("Итоги: 2 < 3 && <b>5</b> > 4");
    store.dispatch(ImportData{{reminding("r1", typed.toStdString(), "2026-03-10"),
                               reminding("r2", plain.toStdString(), "2026-03-11")},
                              {}});
    auto reminders = service("2026-03-10T09:00:00");
    reminders->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return delivered("2026-03-10", "r1"); }, 10000));
    auto shown = shownSince(seen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].body, QStringLiteral("R&amp;D &lt;срочно&gt; отчёт &amp; план"));
    EXPECT_EQ(drawn(shown[0].message), QStringLiteral("Напоминание\n") + typed);
    EXPECT_TRUE(reminders->serviceFound());

    stopDaemon();
    seen = 0; // a new daemon counts from one
    setActivationEnvironment(QStringLiteral("DUNST_CONFIG"), QStringLiteral("/dev/null"));
    clock = moscow("2026-03-11T09:00:00");
    reminders->check();
    ASSERT_TRUE(QTest::qWaitFor([this] { return delivered("2026-03-11", "r2"); }, 10000));
    shown = shownSince(seen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].body, plain);
    EXPECT_TRUE(diagnostics.empty());
}

// Nothing answers: said once however often it is checked, nothing is taken as delivered, and the
// reminder comes once a daemon is there (started by another program, as a desktop would).
TEST_F(ReminderNotifyTest, WithoutServiceItIsSaidOnceAndTheReminderWaitsForOne) {
    store.dispatch(ImportData{{reminding("r1", "Созвон", "2026-03-10")}, {}});
    auto reminders = service("2026-03-10T09:00:00");
    reminders->start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !diagnostics.empty(); }, 10000));
    reminders->check();
    reminders->check();
    QTest::qWait(500);
    EXPECT_FALSE(reminders->serviceFound());
    EXPECT_EQ(diagnostics.size(), 1u);
    EXPECT_FALSE(delivered("2026-03-10", "r1"));

    QProcess daemon;
    daemon.start(QStringLiteral("dunst"), {QStringLiteral("-config"), QStringLiteral("/dev/null")});
    ASSERT_TRUE(QTest::qWaitFor([] { return daemonRunning(); }, 10000));
    reminders->check();
    ASSERT_TRUE(QTest::qWaitFor([this] { return delivered("2026-03-10", "r1"); }, 10000));
    const auto shown = shownSince(seen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].body, QStringLiteral("Созвон"));
    EXPECT_TRUE(reminders->serviceFound());
    EXPECT_EQ(diagnostics.size(), 1u);
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace
} // namespace quillary::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

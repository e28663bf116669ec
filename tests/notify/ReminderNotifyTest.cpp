// Reminders through a real notification daemon (dunst, on a private session bus and a virtual
// display of its own, started by with-dunst.sh): what it showed is read back from its history.

#include "state/Dates.h"
#include "state/Store.h"
#include "ui/ReminderService.h"
#include "ui/RootLayout.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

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
    QString body;
};
// `expected`: a daemon must be there to ask.
std::vector<Shown> shownSince(int& seen, bool expected = true) {
    QTest::qWait(300); // the calls are answered asynchronously
    dunstctl({QStringLiteral("close-all")});
    QTest::qWait(200);
    // The daemon's history, asked of it directly: a list of dictionaries.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.dunstproject.cmd0"),
        QStringLiteral("NotificationListHistory")));
    std::vector<Shown> shown;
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
                             n.value(QStringLiteral("body")).toString()});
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

TEST_F(ReminderNotifyTest, WithoutServiceNothingFailsAndItIsSaidOnce) {
    store.dispatch(ImportData{{reminding("r1", "Созвон", "2026-03-10")}, {}});
    auto reminders = service("2026-03-10T09:00:00");
    reminders->start();
    reminders->check();
    EXPECT_FALSE(reminders->serviceFound());
    EXPECT_EQ(diagnostics.size(), 1u);
}

} // namespace
} // namespace quillary::ui

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

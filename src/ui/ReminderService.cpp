/*
 * Turns due entries into desktop notifications over D-Bus. Everything leads to check(): the
 * regular timer, a short delay after entries change, and each change of a setting. It picks the
 * due entries from the store's state, the clock and the record of those already delivered, and
 * sends one asynchronous call for each. The reply brings the notification's id, which is kept with
 * the entry's id so that a later click can be traced back to the entry, until the notification
 * closes.
 */
#include "ui/ReminderService.h"

#include "state/Dates.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSettings>
#include <QTime>

namespace quillary::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCheckMs = 30 * 1000;

} // namespace

// Loads and connects everything but starts no timer; regular checks begin with start().
ReminderService::ReminderService(state::AppProvider& store, const std::filesystem::path& dataFolder,
                                 Diagnostic diagnostic, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_folder(dataFolder)
    , m_diagnostic(std::move(diagnostic))
    , m_clock([] { return state::nowMillis(); })
    , m_delivered(dataFolder / "reminders-delivered") {
    // The record has to be in memory before the first check, or a restart would repeat today's
    // notifications.
    m_delivered.load();
    loadSettings();
    m_timer.setInterval(kCheckMs);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReminderService::check);
    // Each further change restarts this one-second wait, so the check runs once the entries have
    // been quiet for a second.
    m_soon.setSingleShot(true);
    m_soon.setInterval(1000);
    connect(&m_soon, &QTimer::timeout, this, &ReminderService::check);
    // Only the notification service's own signals: the bus checks the sender for us.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // D-Bus signals are connected by name and signature, so the slots' parameter types must match
    // what the service sends, or nothing arrives.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onAction(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

// The store's callback captures this object, so it must be removed before the object goes, and the
// store must still exist then. A negative id means start() never subscribed.
ReminderService::~ReminderService() {
    if (m_subscription >= 0) {
        m_store.unsubscribe(m_subscription);
    }
}

QString ReminderService::settingsFile() const {
    return QString::fromStdString((m_folder / "settings.ini").string());
}

void ReminderService::loadSettings() {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    const QTime time = QTime::fromString(
        settings.value(QStringLiteral("reminders/time"), QStringLiteral("09:00")).toString(),
        QStringLiteral("HH:mm"));
    // Minutes since midnight: "07:30" gives 7 * 60 + 30 = 450. A time that cannot be read falls
    // back to the default.
    m_minute = time.isValid() ? time.hour() * 60 + time.minute() : state::reminders::kDefaultMinute;
    m_notify = settings.value(QStringLiteral("reminders/notify"), true).toBool();
}

void ReminderService::setReminderMinute(int minute) {
    // The range is 0 to 1439, so 1500 becomes 1439 and is written as "23:59". The format must stay
    // the one loadSettings reads.
    m_minute = std::clamp(minute, 0, 24 * 60 - 1);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("reminders/time"),
                      QTime(m_minute / 60, m_minute % 60).toString(QStringLiteral("HH:mm")));
    // An earlier time can make entries due at once, so this does not wait for the timer.
    check();
}

void ReminderService::setNotifying(bool on) {
    m_notify = on;
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("reminders/notify"), on);
    check();
}

void ReminderService::start() {
    check();
    m_timer.start();
    // Calling start() again must not subscribe a second time.
    if (m_subscription < 0) {
        m_subscription = m_store.subscribe(
            [this](const state::AppState& previous, const state::AppState& current) {
                if (previous.entries != current.entries) {
                    m_soon.start(); // changes that come together are checked once
                }
            });
    }
}

void ReminderService::check() {
    const state::AppState& s = m_store.state();
    // While the state is still loading nothing is judged; a later check picks it up.
    if (!m_notify || s.isLoading) {
        return;
    }
    // One reading serves both the day and the minute, so the two cannot disagree around midnight.
    const std::int64_t now = m_clock();
    const std::string today = state::localDayKey(now);
    const auto due = state::reminders::toNotify(
        *s.entries, today, state::reminders::localMinuteOfDay(now), m_minute, m_delivered);
    if (due.empty()) {
        return;
    }
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    // The bus is asked only when something is due. Its interface is null without a session bus,
    // which counts as no service.
    m_serviceFound = names && names->isServiceRegistered(kService).value();
    if (!m_serviceFound) {
        if (!m_toldMissing) {
            m_toldMissing = true;
            m_diagnostic("No desktop notification service on the session bus: reminders show "
                         "in the window only");
        }
        // Nothing has been marked as delivered, so the entries stay due and are tried again at the
        // next check, in case a service has appeared.
        return;
    }
    for (const auto& entry : due) {
        notify(*entry, today);
    }
    // Saved once for the whole batch. If saving fails, the record in memory still prevents repeats
    // during this run.
    if (!m_delivered.save(today)) {
        m_diagnostic("Failed to save the delivered reminders to " + m_delivered.file().string());
    }
}

void ReminderService::notify(const state::Entry& entry, const std::string& day) {
    QString body = QString::fromStdString(std::string(entry.displayTitle()));
    if (entry.projectId) {
        for (const auto& project : *m_store.state().projects) {
            if (project->id == *entry.projectId) {
                body += QStringLiteral(" — ") + QString::fromStdString(project->title);
            }
        }
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.quillary.app"));
    // The order and exact types are fixed by the Notify call, hence uint(0), which replaces no
    // earlier notification, and int(-1), which leaves the display time to the service. "default"
    // is the action key that onAction looks for.
    call << QStringLiteral("Квиллари") << uint(0) << QStringLiteral("com.quillary.app")
         << QStringLiteral("Напоминание") << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << hints << int(-1);
    // Delivered once asked: a reply that never comes must not bring the reminder back each time.
    m_delivered.add(day, entry.id);
    // The call does not wait, so a slow service cannot freeze the window.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The id is captured as a copy because the entry may be gone before the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id = QString::fromStdString(entry.id)](QDBusPendingCallWatcher* finished) {
                QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    m_diagnostic("A reminder could not be shown: " +
                                 reply.error().message().toStdString());
                } else {
                    m_shown[reply.value()] = id;
                }
                // The watcher is still emitting this signal, so it can only be deleted later.
                finished->deleteLater();
            });
}

void ReminderService::onAction(uint id, const QString& action) {
    const auto found = m_shown.find(id);
    if (found == m_shown.end()) {
        return; // another program's notification
    }
    if (action == QLatin1String("default")) {
        emit openRequested(found->second);
    }
}

void ReminderService::onClosed(uint id, uint) {
    // Drops the pairing so the map does not grow; an id that is not in it changes nothing.
    m_shown.erase(id);
}

} // namespace quillary::ui

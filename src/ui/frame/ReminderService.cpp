#include "ui/frame/ReminderService.h"

#include "state/Dates.h"

#include <QDBusConnection>
#include <QDBusError>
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

// A reminder's text as a notification body: escaped where the server reads markup in bodies.
QString bodyText(const QString& text, bool markup) {
    if (!markup) {
        return text;
    }
    // Exactly the three entities every server that reads body markup knows.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') {
            escaped += QStringLiteral("&amp;");
        } else if (c == u'<') {
            escaped += QStringLiteral("&lt;");
        } else if (c == u'>') {
            escaped += QStringLiteral("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

ReminderService::ReminderService(state::AppProvider& store, const std::filesystem::path& dataFolder,
                                 Diagnostic diagnostic, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_folder(dataFolder)
    , m_diagnostic(std::move(diagnostic))
    , m_clock([] { return state::nowMillis(); })
    , m_delivered(dataFolder / "reminders-delivered")
    , m_watcher(kService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
    m_delivered.load();
    loadSettings();
    m_timer.setInterval(kCheckMs);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReminderService::check);
    m_soon.setSingleShot(true);
    m_soon.setInterval(1000);
    connect(&m_soon, &QTimer::timeout, this, &ReminderService::check);
    // Only the notification service's own signals: the bus checks the sender for us.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onAction(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &ReminderService::onServerChanged);
}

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
    m_minute = time.isValid() ? time.hour() * 60 + time.minute() : state::reminders::kDefaultMinute;
    m_notify = settings.value(QStringLiteral("reminders/notify"), true).toBool();
}

void ReminderService::setReminderMinute(int minute) {
    m_minute = std::clamp(minute, 0, 24 * 60 - 1);
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("reminders/time"),
                      QTime(m_minute / 60, m_minute % 60).toString(QStringLiteral("HH:mm")));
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
    if (!m_notify || s.isLoading) {
        return;
    }
    const std::int64_t now = m_clock();
    const std::string today = state::localDayKey(now);
    const auto due = state::reminders::toNotify(
        *s.entries, today, state::reminders::localMinuteOfDay(now), m_minute, m_delivered);
    if (due.empty()) {
        return;
    }
    if (!m_bodyMarkup) {
        askCapabilities(); // its answer checks again
        return;
    }
    for (const auto& entry : due) {
        if (!m_sending.contains({today, entry->id})) {
            notify(*entry, today);
        }
    }
}

void ReminderService::askCapabilities() {
    if (m_asking) {
        return;
    }
    m_asking = true;
    // A call, not a look-up of the name: the bus starts a service that is installed but not
    // running (the usual case with light notifiers), and only a failed call means there is none.
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                m_asking = false;
                const QDBusPendingReply<QStringList> reply = *finished;
                m_serviceFound = !reply.isError();
                if (reply.isError()) {
                    if (!m_toldMissing) {
                        m_toldMissing = true;
                        m_diagnostic("No desktop notification service on the session bus (" +
                                     reply.error().message().toStdString() +
                                     "): reminders show in the window only until one answers");
                    }
                    return;
                }
                m_toldMissing = false; // a later loss is worth saying again
                m_server = reply.reply().service();
                m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                check();
            });
}

void ReminderService::onServerChanged(const QString&, const QString&, const QString& newOwner) {
    // The owner that answered GetCapabilities may come first or after this signal; any other
    // owner (or none) is a server whose capabilities are not known.
    if (newOwner != m_server) {
        m_server.clear();
        m_bodyMarkup.reset();
    }
}

void ReminderService::notify(const state::Entry& entry, const std::string& day) {
    QString text = QString::fromStdString(std::string(entry.displayTitle()));
    if (entry.projectId) {
        for (const auto& project : *m_store.state().projects) {
            if (project->id == *entry.projectId) {
                text += QStringLiteral(" — ") + QString::fromStdString(project->title);
            }
        }
    }
    // To the server that was asked, by its unique name: the body is escaped for it alone, and a
    // call to the well-known name could start a new server whose capabilities are not known yet.
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_server, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.quillary.app"));
    call << QStringLiteral("Квиллари") << uint(0) << QStringLiteral("com.quillary.app")
         << QStringLiteral("Напоминание") << bodyText(text, *m_bodyMarkup)
         << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << hints << int(-1);
    m_sending.insert({day, entry.id});
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, server = m_server, day, id = entry.id](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                notified(*finished, server, day, id);
            });
}

void ReminderService::notified(const QDBusPendingCall& call, const QString& server,
                               const std::string& day, const std::string& id) {
    m_sending.erase({day, id});
    const QDBusPendingReply<uint> reply = call;
    if (reply.isError()) {
        m_bodyMarkup.reset(); // whoever serves next is asked first
    }
    const QDBusError error = reply.error();
    // Gone before it answered (the end of its name is heard of before the end of the call): not
    // shown, so asked again of whoever serves now.
    if (reply.isError() &&
        (m_server != server || error.type() == QDBusError::ServiceUnknown ||
         error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))) {
        m_soon.start();
        return;
    }
    // No answer in time from the server that still serves: it holds the call and may still show
    // it, so asking again would stack copies.
    const bool held = reply.isError() && error.type() == QDBusError::NoReply;
    if (reply.isError()) {
        if (!m_toldFailure) {
            m_toldFailure = true;
            m_diagnostic("A reminder could not be shown: " + error.message().toStdString() +
                         (held ? "" : "; it is tried again at the next check"));
        }
        if (!held) {
            return;
        }
    } else {
        m_toldFailure = false;
        m_shown[reply.value()] = QString::fromStdString(id);
    }
    m_delivered.add(day, id);
    if (!m_delivered.save(state::localDayKey(m_clock()))) {
        m_diagnostic("Failed to save the delivered reminders to " + m_delivered.file().string());
    }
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
    m_shown.erase(id);
}

} // namespace quillary::ui

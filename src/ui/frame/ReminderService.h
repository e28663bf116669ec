#pragma once

#include "state/Reminders.h"
#include "state/Store.h"

#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quillary::ui {

// Delivers reminders as desktop notifications through the session bus's notification service
// (org.freedesktop.Notifications): on an entry's scheduled day, once the chosen time of day has
// come (and at start-up for today's whose time has passed), one notification per entry and day,
// remembered in a file beside the data file once the service has taken it. The notification's
// "Открыть" asks for the entry. The service is called, never looked up: the bus starts one that
// is only installed (D-Bus activation). Without one it only says so once and tries again at the
// next check; the window's list still shows what is due.
//
// Settings (in `settings.ini` beside the data file): reminders/time ("HH:MM", 09:00 unless set)
// and reminders/notify (on unless set).
class ReminderService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderService)

public:
    using Clock = std::function<std::int64_t()>; // milliseconds since the epoch
    using Diagnostic = std::function<void(const std::string&)>;

    ReminderService(state::AppProvider& store, const std::filesystem::path& dataFolder,
                    Diagnostic diagnostic, QObject* parent = nullptr);
    ~ReminderService() override;

    // The clock to read (the system's unless told); checks follow it, not the timer alone.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Starts checking: now, every half minute (a new day, a resumed machine or a changed time
    // zone is noticed at the next check), and a moment after the entries change (a reminder
    // turned on for today, after its time, comes at once).
    void start();
    // Notifies what is due now and not yet notified.
    void check();

    // The time of day reminders come at, in minutes since midnight, and whether they notify.
    int reminderMinute() const { return m_minute; }
    bool notifying() const { return m_notify; }
    void setReminderMinute(int minute);
    void setNotifying(bool on);

    // Whether the last attempt found a notification service on the bus.
    bool serviceFound() const { return m_serviceFound; }

signals:
    // The user chose a notification's "Открыть".
    void openRequested(const QString& entryId);

private slots:
    void onAction(uint id, const QString& action);
    void onClosed(uint id, uint reason);
    void onServerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void askCapabilities();
    void notify(const state::Entry& entry, const std::string& day);
    // Notify's answer from `server`: delivered, held by a server that does not answer, or to be
    // tried again.
    void notified(const QDBusPendingCall& call, const QString& server, const std::string& day,
                  const std::string& id);
    void loadSettings();
    QString settingsFile() const;

    state::AppProvider& m_store;
    std::filesystem::path m_folder;
    Diagnostic m_diagnostic;
    Clock m_clock;
    state::reminders::Delivered m_delivered;
    QTimer m_timer;
    QTimer m_soon; // a check shortly after the entries change
    int m_subscription = -1;
    int m_minute = state::reminders::kDefaultMinute;
    bool m_notify = true;
    bool m_serviceFound = true;
    bool m_toldMissing = false;
    bool m_toldFailure = false;
    bool m_asking = false;            // GetCapabilities is on its way
    std::optional<bool> m_bodyMarkup; // what m_server advertised; unknown for a new server
    QString m_server;                 // the unique name that answered GetCapabilities
    QDBusServiceWatcher m_watcher;    // a server that goes or comes is asked afresh
    std::set<std::pair<std::string, std::string>> m_sending; // day, entry id: Notify on its way
    std::map<uint, QString> m_shown;                         // notification id → entry id
};

} // namespace quillary::ui

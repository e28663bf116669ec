#pragma once

#include "state/Reminders.h"
#include "state/Store.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>

namespace quillary::ui {

// Delivers reminders as desktop notifications through the session bus's notification service
// (org.freedesktop.Notifications): on an entry's scheduled day, once the chosen time of day has
// come (and at start-up for today's whose time has passed), one notification per entry and day,
// remembered in a file beside the data file. The notification's "Открыть" asks for the entry.
// Without a notification service it only says so once; the window's list still shows what is due.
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

private:
    void notify(const state::Entry& entry, const std::string& day);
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
    std::map<uint, QString> m_shown; // notification id → entry id
};

} // namespace quillary::ui

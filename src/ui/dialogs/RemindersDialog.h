#pragma once

#include "state/Store.h"
#include "ui/widgets/DialogFrame.h"

#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillary::ui {

class ReminderService;

// What is due: today's and overdue reminders of live entries, each with its day and project,
// "Открыть" (its viewer) and "Готово" (the reminder turned off, an ordinary change of the entry);
// under them, when reminders notify through the desktop, the time of day they come at and
// whether they notify. Escape and "Закрыть" close it.
class RemindersDialog final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemindersDialog)

public:
    struct Actions {
        std::function<void(const state::Entry&)> open;
        std::function<void()> onClose;
    };
    // `service` may be null (no data folder): then there are no settings to show.
    RemindersDialog(QWidget* window, state::AppProvider& store, ReminderService* service,
                    std::function<std::string()> today, Actions actions);
    ~RemindersDialog() override;

    // Opens on the list, or with `settings` on the time field.
    void open(bool settings = false);

    // For tests and assistive technology alike.
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QString rowText(int row) const;
    QAbstractButton* rowButton(int row, const QString& label) const;
    QLabel* emptyNote() const { return m_empty; }
    QLineEdit* timeField() const { return m_time; }
    QAbstractButton* notifyToggle() const { return m_notify; }

    static constexpr int kShownRows = 100;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void done(const std::string& id);
    void applyTime(const QString& text);

    state::AppProvider& m_store;
    ReminderService* m_service;
    std::function<std::string()> m_today;
    Actions m_actions;
    int m_subscription = -1;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_more = nullptr;
    struct Row {
        QWidget* widget;
        QLabel* title;
        QLabel* when;
        QAbstractButton* open;
        QAbstractButton* done;
    };
    std::vector<Row> m_rows;
    QLineEdit* m_time = nullptr;
    QAbstractButton* m_notify = nullptr;
    QAbstractButton* m_close = nullptr;
};

} // namespace quillary::ui

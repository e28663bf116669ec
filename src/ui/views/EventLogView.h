#pragma once

#include "state/Store.h"

#include <QAccessible>
#include <QScrollArea>
#include <functional>
#include <unordered_map>

class QLabel;
class QLineEdit;

namespace quillary::ui {

namespace theme {
class Button;
}

// The records of the event log as rows of a fixed height, painted only where they are exposed.
// Tab reaches the list; the arrows move a ring over the rows, each of which assistive technology
// reads as a list item with its code, details and time.
class EventLogList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLogList)

public:
    explicit EventLogList(QWidget* parent = nullptr);
    ~EventLogList() override;

    void setRecords(state::CrashLog records);
    int rowCount() const { return static_cast<int>(m_records.size()); }
    const state::LogPtr& record(int row) const { return m_records[static_cast<std::size_t>(row)]; }
    QRect rowRect(int row) const;
    int rowAt(QPoint pos) const;
    // The record's time, as the row shows it.
    QString timeOf(int row);
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    QAccessibleInterface* accessibleRow(int row);

    QSize sizeHint() const override;

    // Two 16 px lines 2 px apart under 8 px of padding; the rest of the row stays below them.
    static constexpr int kRowHeight = 56;
    static constexpr int kRowGap = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dropAccessibleRows();
    void notifyFocus();

    state::CrashLog m_records;
    std::unordered_map<const state::CrashLogEntry*, QString> m_times;
    int m_current = -1;
    bool m_showRing = false;
    std::unordered_map<const state::CrashLogEntry*, std::pair<state::LogPtr, QAccessible::Id>>
        m_accessible;
};

// The event log, newest first, narrowed by level and by a search through codes and details;
// it exports the whole log to a text file and clears it. The whole view scrolls; the filter
// and the search start afresh each time the view is entered.
class EventLogView final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLogView)

public:
    struct Actions {
        // Only for an export that could not be written: a successful one says nothing.
        std::function<void(const QString& message, const QString& type)> showToast;
    };

    EventLogView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);
    ~EventLogView() override;

    // "all", "info", "warn" or "error".
    const std::string& levelFilter() const { return m_level; }
    void setLevelFilter(const std::string& level);
    QLineEdit* searchField() const { return m_search; }
    // "Экспорт", "Очистить", or a level's label ("Все", "Инфо", "Предупр.", "Ошибки").
    theme::Button* button(const QString& label) const;
    QString countText() const;
    EventLogList* list() const { return m_list; }
    // True while the list shows "Журнал пуст".
    bool showsEmpty() const;

    // Where exports go (the Downloads folder unless told otherwise).
    void setDownloadsFolder(QString folder) { m_downloads = std::move(folder); }
    // Writes the whole log to its file; gives the path written, or nothing when it failed.
    QString exportLog();

    // The records shown: `log` in its order, of `level` unless it is "all", holding `search`
    // lower-cased in the lower-cased code or details unless it is empty.
    static state::CrashLog chooseRecords(const state::CrashLog& log, const std::string& level,
                                         const std::string& search);
    // A timestamp as the rows show it: local "DD.MM, HH:MM:SS".
    static QString recordTime(const std::string& timestamp);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTitleRow(QWidget* parent);
    QWidget* buildFilterRow(QWidget* parent);
    void refresh();

    state::AppProvider& m_store;
    Actions m_actions;
    int m_subscription = -1;
    std::string m_level = "all";
    std::string m_searchText;
    QString m_downloads;
    QWidget* m_content;
    QLabel* m_count = nullptr;
    QLineEdit* m_search = nullptr;
    std::vector<theme::Button*> m_filters;
    theme::Button* m_export = nullptr;
    theme::Button* m_clear = nullptr;
    QWidget* m_empty = nullptr;
    EventLogList* m_list = nullptr;
};

} // namespace quillary::ui

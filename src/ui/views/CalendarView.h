#pragma once

#include "state/Store.h"
#include "ui/views/CalendarDays.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QTimer;

namespace quillary::ui {

class CalendarCell;
class CalendarDayList;
namespace theme {
class Button;
}

// One month as a grid of days, Monday first, each day marked with the live entries created or
// scheduled on it; a chosen day lists its entries in the side panel, from where an entry opens
// and a new one is started for that day. The shown month and the chosen day live in the view
// alone and start afresh each time the view is entered. It reads the store and dispatches
// nothing.
class CalendarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarView)

public:
    struct Actions {
        std::function<void(const state::Entry&)> onSelectEntry;
        std::function<void(std::optional<std::string> date, std::optional<std::string> projectId,
                           std::optional<std::string> columnId)>
            onCreateEntry;
    };

    CalendarView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);
    ~CalendarView() override;

    // The month on screen, its title ("Март 2025"), and moving it.
    int shownYear() const { return m_year; }
    int shownMonth() const { return m_month; }
    QString title() const;
    void showMonth(int year, int month);
    void showPreviousMonth();
    void showNextMonth();

    // The chosen day, as a press of its cell does (a day of any month).
    void selectDay(const std::string& key);
    const std::optional<std::string>& selectedDay() const { return m_selected; }
    std::string todayKey() const;

    int cellCount() const { return calendar::kCells; }
    CalendarCell* cell(int index) const { return m_cells[static_cast<std::size_t>(index)]; }
    const std::string& cellDayKey(int index) const;
    // The cell showing `key`, or none when the day is not in the grid.
    CalendarCell* cellFor(const std::string& key) const;
    theme::Button* previousButton() const { return m_previous; }
    theme::Button* nextButton() const { return m_next; }

    // The side panel: its heading (the long date or "Выберите дату"), its "Запись" button
    // (hidden while no day is chosen) and its list of cards.
    QString panelHeading() const;
    theme::Button* createButton() const { return m_create; }
    CalendarDayList* dayList() const { return m_list; }

    // The clock "today" follows (milliseconds since the epoch); the system clock by default.
    void setClock(std::function<std::int64_t()> now);
    // When the mark of today moves next: the coming local midnight, while the view is shown.
    bool midnightArmed() const;
    int msToMidnight() const;

    // The day "5 марта 2025 г." names, in the Russian long form; the key itself when it is not
    // a day.
    static QString longDate(const std::string& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void resetToToday();
    void refresh();
    void fillGrid();
    void fillEntries();
    void fillPanel();
    void markCells();
    void placeTabStop();
    void stepFocus(CalendarCell* from, int days);
    void armMidnight();
    void onMidnight();

    state::AppProvider& m_store;
    Actions m_actions;
    int m_subscription = -1;
    bool m_stale = true;
    bool m_refreshPosted = false;
    std::function<std::int64_t()> m_now;

    int m_year = 1970;
    int m_month = 1;
    std::optional<std::string> m_selected;
    std::optional<std::string> m_keyboardDay; // where the arrows last took the focus
    std::optional<std::string> m_panelDay;    // the day the panel lists
    std::string m_today;
    calendar::MonthGrid m_grid;
    calendar::DayIndex m_index;

    QLabel* m_title;
    theme::Button* m_previous;
    theme::Button* m_next;
    std::array<CalendarCell*, calendar::kCells> m_cells{};
    QWidget* m_heading;
    theme::Button* m_create;
    CalendarDayList* m_list;
    QTimer* m_midnight;
};

} // namespace quillary::ui

#pragma once

#include <QAccessible>
#include <QDate>
#include <QStringList>
#include <QWidget>
#include <array>

class QAbstractButton;

namespace quillary::ui {

// The calendar a date field drops down: one month of days, Monday first, in the program's dark
// look with Russian names ("Декабрь 2026", "Пн" … "Вс"). Today is ringed, the chosen day filled.
// The arrows move the keyboard's day, Page Up and Page Down the month, Enter picks, Escape
// closes; a click on a day picks it, a press anywhere else closes it. Tab goes round the month
// arrows and the days.
// It is a panel inside the window, above everything there, rather than a pop-up window of its
// own: assistive technology never sees pop-up windows, and here it finds a dialog "Календарь"
// holding a grid of days, each named by its full date ("пятница, 18 декабря 2026 г.").
class MonthPopup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonthPopup)

public:
    // `window`: the top-level widget it shows in.
    explicit MonthPopup(QWidget* window);
    ~MonthPopup() override;

    // Opens under `anchor` (above it when the window ends below) on the month of `selected`, or
    // on today's month when there is no day yet, with the keyboard on its day.
    void open(const QDate& selected, QWidget* anchor);
    // Closes without picking (Escape).
    void cancel();
    void showMonth(int year, int month);

    int year() const { return m_year; }
    int month() const { return m_month; }
    const QDate& selected() const { return m_selected; }
    // The day the keyboard is on.
    const QDate& current() const { return m_current; }
    // "Декабрь 2026": the month in the nominative, as the header shows it.
    QString title() const;
    // The weekday names over the columns, left to right.
    static const QStringList& weekdays();
    // The day in a cell of the six-week grid (row 0 holds the month's first day), and its place.
    QDate dayAt(int row, int column) const;
    QRect cellRect(int row, int column) const;
    QAbstractButton* previousButton() const { return m_previous; }
    QAbstractButton* nextButton() const { return m_next; }
    // The cell index (row * 7 + column) of `day` in the month shown, or -1.
    int indexOf(const QDate& day) const;
    // What assistive technology reads for the grid and for each of its 42 cells.
    QAccessibleInterface* accessibleGrid();
    QAccessibleInterface* accessibleCell(int index);
    // A day's spoken name: "пятница, 18 декабря 2026 г.".
    static QString spokenDay(const QDate& day);
    // Picks `day` and closes, as a click on it does.
    void pick(const QDate& day);
    // Puts the keyboard on `day`, turning to its month.
    void moveCurrent(const QDate& day);

    QSize sizeHint() const override;

signals:
    void picked(const QDate& day);
    // Closed with Escape, nothing picked.
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QDate firstShown() const;
    QDate dayAtPoint(const QPoint& point) const;
    void tellCurrent();

    int m_year = 0;
    int m_month = 0;
    QDate m_selected;
    QDate m_current;
    QDate m_hovered;
    QAbstractButton* m_previous = nullptr;
    QAbstractButton* m_next = nullptr;
    QAccessible::Id m_grid = 0;
    std::array<QAccessible::Id, 42> m_cells{};
};

} // namespace quillary::ui

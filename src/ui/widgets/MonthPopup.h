#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

namespace quillary::ui {

// The calendar a date field drops down: one month of days, Monday first, in the program's dark
// look with Russian names ("Декабрь 2026", "Пн" … "Вс"). Today is ringed, the chosen day filled.
// The arrows move the keyboard's day, Page Up and Page Down the month, Enter picks, Escape
// closes; a click on a day picks it. Shown as a pop-up window under the field that opened it.
class MonthPopup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonthPopup)

public:
    explicit MonthPopup(QWidget* parent = nullptr);

    // Opens under `anchor` (above it when the screen ends below) on the month of `selected`, or
    // on today's month when there is no day yet.
    void open(const QDate& selected, QWidget* anchor);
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

    QSize sizeHint() const override;

signals:
    void picked(const QDate& day);
    // Closed with Escape, nothing picked.
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QDate firstShown() const;
    QDate dayAtPoint(const QPoint& point) const;
    void moveCurrent(const QDate& day);
    void pick(const QDate& day);

    int m_year = 0;
    int m_month = 0;
    QDate m_selected;
    QDate m_current;
    QDate m_hovered;
    QAbstractButton* m_previous = nullptr;
    QAbstractButton* m_next = nullptr;
};

} // namespace quillary::ui

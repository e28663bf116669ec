#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <string>

class QVariantAnimation;

namespace quillary::ui {

// One day of the month grid: its number, a bell when one of its entries has a reminder, the
// titles of its first three entries and "+{n}" for the rest. A push button to assistive
// technology, named by the day's long date and described by its number of entries. Its look
// (today, selected, under the pointer) changes smoothly; a day outside the shown month is
// drawn faint. The widget reaches 1 px beyond the day's square on every side, for the ring of
// the selected day.
class CalendarCell final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarCell)

public:
    explicit CalendarCell(QWidget* parent = nullptr);

    // A new day in this place (another month), with its marks: the look changes at once.
    void setDay(std::string key, int dayOfMonth, bool outside, const QString& longDate,
                bool today, bool selected);
    void setEntries(QStringList firstTitles, int count, bool reminder);
    // Today and the selection: the look eases over 150 ms.
    void setMarks(bool today, bool selected);

    const std::string& dayKey() const { return m_key; }
    int dayOfMonth() const { return m_day; }
    bool isOutside() const { return m_outside; }
    bool isToday() const { return m_today; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    const QStringList& titles() const { return m_titles; }
    int entryCount() const { return m_count; }
    // "+{n}" when more than three entries, else empty.
    QString moreText() const;
    bool showsBell() const { return m_reminder; }

    struct Look {
        QColor border;
        QColor fill;
        QColor ring;
    };
    // The look the cell is heading for, and the one on screen (mid-way while it eases).
    Look targetLook() const;
    Look shownLook() const;

    static constexpr int kRingWidth = 1;

signals:
    // An arrow key: move the focus by `days` (±1, ±7).
    void stepRequested(int days);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retarget(bool animate);

    std::string m_key;
    int m_day = 1;
    bool m_outside = false;
    bool m_today = false;
    bool m_selected = false;
    bool m_hovered = false;
    QStringList m_titles;
    int m_count = 0;
    bool m_reminder = false;
    Look m_from;
    Look m_to;
    qreal m_progress = 1.0;
    QVariantAnimation* m_animation;
};

} // namespace quillary::ui

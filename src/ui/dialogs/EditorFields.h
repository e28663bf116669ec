#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <optional>
#include <string>

namespace quillary::ui {

class MonthPopup;

// A built-in tag as a toggle: "#tag" in a pill, grey while off, in the tag's colour while on.
class TagToggle final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagToggle)

public:
    TagToggle(const std::string& tag, QWidget* parent = nullptr);
    const std::string& tag() const { return m_tag; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_tag;
    QColor m_colour;
};

// A day that may also be no day, typed as it shows (ДД.ММ.ГГГГ; the dots come by themselves) or
// picked from its calendar (the chevron, a Tab stop of its own, Alt+Down or F4). Empty means no
// day and shows "дд.мм.гггг" in the placeholder colour; the calendar opens on the current month
// then. A typed day that does not exist
// (31.02.2026) is shown in red and never stored: Enter or leaving the field brings back the last
// good day. Up and Down step a day, Page Up and Page Down a month. Values are day keys
// (YYYY-MM-DD).
class DateField final : public QDateEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateField)

public:
    explicit DateField(QWidget* parent = nullptr);
    std::optional<std::string> dayKey() const;
    void setDayKey(const std::optional<std::string>& key);
    void clearDay();
    // Whether the text shown is a whole date that does not exist.
    bool showsInvalid() const { return m_invalid; }
    void openCalendar();
    // Made the first time the calendar opens.
    MonthPopup* calendar() const;
    // The chevron at the right end that opens the calendar.
    QAbstractButton* calendarButton() const { return m_calendarButton; }
    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Shows the stored day again in place of what was typed.
    void restoreText();
    void markValidity();

    QPointer<MonthPopup> m_calendar;
    QAbstractButton* m_calendarButton = nullptr;
    bool m_invalid = false;
    bool m_empty = false;
};

// A drop-down list in the editor's look, with its chevron; its list drops on the same dark
// surface, ten rows at a time with the thin scroll bar past that.
class ListBox final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBox)

public:
    explicit ListBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The look of the editor's own fields.
void styleTitleField(QLineEdit* field);
void styleDateField(DateField* field);

} // namespace quillary::ui

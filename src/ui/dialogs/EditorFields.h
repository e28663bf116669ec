#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <optional>
#include <string>


namespace quillary::ui {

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

// A day that may also be no day: empty shows "дд.мм.гггг"; the calendar opens on the current
// month then. Values are day keys (YYYY-MM-DD).
class DateField final : public QDateEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateField)

public:
    explicit DateField(QWidget* parent = nullptr);
    std::optional<std::string> dayKey() const;
    void setDayKey(const std::optional<std::string>& key);
    void clearDay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A drop-down list in the editor's look, with its chevron.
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

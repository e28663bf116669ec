#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;

namespace quillary::ui {

// The strip under the header that stays while changes cannot be saved: "Изменения не
// сохраняются: {cause}", in the error colours, until saving works again. Otherwise it may carry a
// notice of the start (a copy of the journal kept aside), until the user hides it. It is an alert
// for screen readers, named by its text.
class SaveBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaveBanner)

public:
    explicit SaveBanner(QWidget* parent = nullptr);

    // Shows the banner with the cause, or hides it with none (the notice, if any, comes back).
    void setFailure(const std::optional<std::string>& cause);
    // A notice shown while saving works, with a button that hides it.
    void setNotice(const QString& notice);
    QString text() const;
    QAbstractButton* hideButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh(bool announce);

    QLabel* m_label;
    QAbstractButton* m_hide;
    std::optional<QString> m_failure;
    QString m_notice;
};

// The cause of a failed save as the user reads it: what the system said, in Russian where it is
// one of the common causes (no room, no permission, a read-only disk).
QString saveFailureText(const std::string& cause);

} // namespace quillary::ui

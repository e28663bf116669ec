#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QLabel;

namespace quillary::ui {

// The strip under the header that stays while changes cannot be saved: "Изменения не
// сохраняются: {cause}", in the error colours, until saving works again. It is an alert for
// screen readers, named by its text.
class SaveBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaveBanner)

public:
    explicit SaveBanner(QWidget* parent = nullptr);

    // Shows the banner with the cause, or hides it with none.
    void setFailure(const std::optional<std::string>& cause);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
};

// The cause of a failed save as the user reads it: what the system said, in Russian where it is
// one of the common causes (no room, no permission, a read-only disk).
QString saveFailureText(const std::string& cause);

} // namespace quillary::ui

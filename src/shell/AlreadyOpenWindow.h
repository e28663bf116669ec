#pragma once

#include <QWidget>

namespace quillary::ui::theme {
class Button;
}

namespace quillary::shell {

// What a start shows when its journal is open in another copy of the program that did not answer
// the request to bring its window forward: one line saying so and "Закрыть" (Enter and Escape
// close it too). Nothing of the journal is read or written while it shows.
class AlreadyOpenWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlreadyOpenWindow)

public:
    static constexpr auto kMessage = "Журнал уже открыт другой копией программы";

    explicit AlreadyOpenWindow(QWidget* parent = nullptr);

    ui::theme::Button* closeButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ui::theme::Button* m_close;
};

} // namespace quillary::shell

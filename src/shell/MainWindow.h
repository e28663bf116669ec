#pragma once

#include <QWidget>
#include <functional>

class QStackedLayout;

namespace quillary::shell {

// The program's only window: frameless (the interface draws its own title-bar controls), opened
// centred at a fixed size every time, never remembered.
class MainWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int kWidth = 1400;
    static constexpr int kHeight = 1000;
    static constexpr auto kTitle = "Квиллари";

    explicit MainWindow(QWidget* parent = nullptr);

    // Puts `content` in the window in place of what it showed; the window owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Centres the window on the screen it is on (the primary one before it is shown).
    void centreOnScreen();

    // Told of every change of the window's size or state (maximising and restoring included).
    void setResizeListener(std::function<void()> listener) { m_resized = std::move(listener); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStackedLayout* m_stack;
    QWidget* m_content = nullptr;
    std::function<void()> m_resized;
};

} // namespace quillary::shell

#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace quillary::shell {

// The program's only window: frameless (the interface draws its own title-bar controls), opened
// centred at a fixed size every time, never remembered. Where the platform composites translucent
// windows, a soft shadow lies around the window's face in a transparent margin of the window's
// own; maximised, the face fills the whole window.
class MainWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int kWidth = 1400;
    static constexpr int kHeight = 1000;
    static constexpr auto kTitle = "Квиллари";
    static constexpr int kShadowMargin = 16;

    // Whether windows on this platform can be translucent, and so carry a painted shadow.
    static bool platformCompositesWindows();

    explicit MainWindow(bool shadow = platformCompositesWindows(), QWidget* parent = nullptr);

    // Puts `content` in the window in place of what it showed; the window owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Centres the window on the screen it is on (the primary one before it is shown).
    void centreOnScreen();

    // Asked before the window closes by any means but `closeNow`; false keeps it open (the guard
    // then asks the user in its own way).
    void setCloseGuard(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }
    // Closes without asking (a termination signal, or the user's answer to the guard).
    void closeNow();

    // Told of every change of the window's size or state (maximising and restoring included).
    void setResizeListener(std::function<void()> listener) { m_resized = std::move(listener); }

    // The room the shadow takes at each side: none without a shadow or while maximised.
    QMargins shadowMargins() const { return m_margins; }
    // The part of the window the interface fills.
    QRect face() const { return rect().marginsRemoved(m_margins); }
    // The smallest the face may become; the shadow's room comes on top.
    void setFaceMinimumSize(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMargins();

    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    std::function<void()> m_resized;
    std::function<bool()> m_mayClose;
    bool m_closingNow = false;
    bool m_shadow;
    QMargins m_margins;
    QSize m_faceMinimum{0, 0};
};

} // namespace quillary::shell

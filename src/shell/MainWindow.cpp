#include "shell/MainWindow.h"

#include "shell/AppIcon.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStackedLayout>

namespace quillary::shell {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(applicationIcon());
    resize(kWidth, kHeight);
    // Files dragged in from outside are not taken: nothing in the window listens for them.
    setAcceptDrops(false);
    m_stack->setContentsMargins(0, 0, 0, 0);
}

void MainWindow::setContent(QWidget* content) {
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_resized) {
        m_resized();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_resized) {
        m_resized();
    }
}

void MainWindow::centreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace quillary::shell

#include "shell/MainWindow.h"

#include "shell/AppIcon.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Palette.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#if defined(QUILLARY_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>
#endif

namespace quillary::shell {

namespace {

constexpr int kShadowBlur = 12;
constexpr int kShadowDrop = 4; // the shadow falls a little lower than the face

#if defined(QUILLARY_HAVE_XCB) && QT_CONFIG(xcb)
// An X server composites translucent windows only while a compositing manager holds the
// selection _NET_WM_CM_S<screen>; without one the shadow's room would show black.
bool x11Composites() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    // The screen named by DISPLAY; every out-parameter is written, none may be left out.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen)) {
        std::free(host);
    } else {
        screen = 0;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return composited;
}
#endif

} // namespace

bool MainWindow::platformCompositesWindows() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("windows") || platform == QLatin1String("cocoa") ||
        platform.startsWith(QLatin1String("wayland"))) {
        return true;
    }
#if defined(QUILLARY_HAVE_XCB) && QT_CONFIG(xcb)
    if (platform == QLatin1String("xcb")) {
        return x11Composites();
    }
#endif
    return false; // offscreen, framebuffers, remote displays
}

MainWindow::MainWindow(bool shadow, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_column(new QVBoxLayout(this))
    , m_shadow(shadow) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowIcon(applicationIcon());
    // Files dragged in from outside are not taken: nothing in the window listens for them.
    setAcceptDrops(false);
    if (m_shadow) {
        // Only the shadow's room is see-through: the face is painted opaque.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSizeConstraint(QLayout::SetNoConstraint); // the window sets its own smallest size
    applyMargins();
    resize(QSize(kWidth, kHeight).grownBy(m_margins));
}

void MainWindow::setContent(QWidget* content) {
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_column->addWidget(content);
}

void MainWindow::setFaceMinimumSize(QSize size) {
    m_faceMinimum = size;
    setMinimumSize(m_faceMinimum.grownBy(m_margins));
}

void MainWindow::applyMargins() {
    const bool edgeToEdge = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const int room = m_shadow && !edgeToEdge ? kShadowMargin : 0;
    const QMargins margins(room, room, room, room);
    if (margins != m_margins) {
        m_margins = margins;
        m_column->setContentsMargins(margins);
        setMinimumSize(m_faceMinimum.grownBy(m_margins));
        update();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_resized) {
        m_resized();
    }
}

void MainWindow::closeNow() {
    m_closingNow = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_closingNow && m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        applyMargins();
        if (m_resized) {
            m_resized();
        }
    }
}

void MainWindow::paintEvent(QPaintEvent*) {
    if (!m_shadow) {
        return; // an opaque window: the interface paints all of it
    }
    // The window starts out see-through here: whatever the interface leaves unpainted shows the
    // page background, not the desktop.
    QPainter p(this);
    if (!m_margins.isNull()) {
        ui::theme::paintShadow(p, face().translated(0, kShadowDrop), 0,
                               ui::palette::at(ui::palette::black, 25), kShadowBlur);
    }
    p.fillRect(face(), ui::palette::pageBackground);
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

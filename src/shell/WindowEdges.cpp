#include "shell/WindowEdges.h"

#include "shell/MainWindow.h"
#include "shell/WindowChrome.h"

#include <QApplication>
#include <QMouseEvent>

namespace quillary::shell {

namespace {

// `before` when `v` lies below `low`, `after` when above `high`, otherwise neither.
Qt::Edges side(int v, int low, int high, Qt::Edge before, Qt::Edge after) {
    if (v < low) {
        return before;
    }
    if (v > high) {
        return after;
    }
    return {};
}

} // namespace

WindowEdges::WindowEdges(MainWindow& window, WindowOps& ops)
    : QObject(&window)
    , m_window(window)
    , m_ops(ops) {
    qApp->installEventFilter(this);
}

WindowEdges::~WindowEdges() {
    showCursor({});
}

Qt::Edges WindowEdges::edgesAt(QPoint pos) const {
    if (m_window.windowState() &
            (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized) ||
        !m_window.rect().contains(pos)) {
        return {};
    }
    const QRect face = m_window.face();
    const QRect inner = face.adjusted(kBand, kBand, -kBand, -kBand);
    const QRect corners = face.adjusted(kCorner, kCorner, -kCorner, -kCorner);
    Qt::Edges across = side(pos.x(), inner.left(), inner.right(), Qt::LeftEdge, Qt::RightEdge);
    Qt::Edges down = side(pos.y(), inner.top(), inner.bottom(), Qt::TopEdge, Qt::BottomEdge);
    // Near a corner, an edge's band turns into the corner's.
    if (across && !down) {
        down = side(pos.y(), corners.top(), corners.bottom(), Qt::TopEdge, Qt::BottomEdge);
    } else if (down && !across) {
        across = side(pos.x(), corners.left(), corners.right(), Qt::LeftEdge, Qt::RightEdge);
    }
    return across | down;
}

Qt::CursorShape WindowEdges::cursorFor(Qt::Edges edges) {
    const bool across = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool down = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (across && down) {
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (across) {
        return Qt::SizeHorCursor;
    }
    return down ? Qt::SizeVerCursor : Qt::ArrowCursor;
}

void WindowEdges::showCursor(Qt::Edges edges) {
    if (edges == m_cursorEdges) {
        return;
    }
    // Over the band the resize cursor wins over whatever the widget beneath would show.
    if (!edges) {
        QApplication::restoreOverrideCursor();
    } else if (m_cursorEdges) {
        QApplication::changeOverrideCursor(cursorFor(edges));
    } else {
        QApplication::setOverrideCursor(cursorFor(edges));
    }
    m_cursorEdges = edges;
}

bool WindowEdges::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &m_window && (type == QEvent::Leave || type == QEvent::WindowStateChange)) {
        showCursor({});
        return false;
    }
    // A pointer may come into the window straight onto a band: its arrival counts as a move.
    if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::MouseButtonPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* mouse = dynamic_cast<QSinglePointEvent*>(event);
    if (!widget || !mouse || widget->window() != &m_window) {
        return false;
    }
    const Qt::Edges edges = edgesAt(widget->mapTo(&m_window, mouse->position().toPoint()));
    if (type != QEvent::MouseButtonPress) {
        // While a button is held something is being dragged: the cursor is its business.
        if (mouse->buttons() == Qt::NoButton) {
            showCursor(edges);
        }
        return false;
    }
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !edges) {
        return false;
    }
    // Taken from the widget beneath only once the platform has the pointer; where it cannot
    // resize, the press goes on as usual.
    QString error;
    return m_ops.startResizing(edges, error);
}

} // namespace quillary::shell

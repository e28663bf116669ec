#pragma once

#include <QObject>
#include <QPoint>

namespace quillary::shell {

class MainWindow;
class WindowOps;

// The border of a window without a native frame: a band along each edge of its face (and the
// shadow's room outside it) shows the matching resize cursor and, pressed with the primary
// button, hands the pointer to the platform's own interactive resize. The interface's widgets
// cover the window's edges, so the pointer is watched for the whole application.
class WindowEdges final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowEdges)

public:
    static constexpr int kBand = 6;    // how far the band reaches into the face
    static constexpr int kCorner = 16; // how much of each edge a corner takes

    WindowEdges(MainWindow& window, WindowOps& ops);
    ~WindowEdges() override;

    // The edges a point in the window resizes: none inside the bands, or while maximised.
    Qt::Edges edgesAt(QPoint pos) const;
    static Qt::CursorShape cursorFor(Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCursor(Qt::Edges edges);

    MainWindow& m_window;
    WindowOps& m_ops;
    Qt::Edges m_cursorEdges;
};

} // namespace quillary::shell

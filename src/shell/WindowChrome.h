#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace quillary::ui {
class Header;
}

namespace quillary::shell {

class MainWindow;

// The window operations the chrome asks of the platform, each answering whether it worked
// (errors as text), so that failures can be logged the way the program logs them.
class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual bool minimize(QString& error) = 0;
    virtual bool isMaximized(bool& maximized, QString& error) = 0;
    virtual bool maximize(QString& error) = 0;
    virtual bool unmaximize(QString& error) = 0;
    virtual bool close(QString& error) = 0;
    virtual bool startDragging(QString& error) = 0;
    // Begins the platform's own interactive resize from the given edges (a corner is two).
    virtual bool startResizing(Qt::Edges edges, QString& error) = 0;
};

// The operations on a real top-level window.
class QtWindowOps final : public WindowOps {
public:
    explicit QtWindowOps(QWidget* window)
        : m_window(window) {}
    bool minimize(QString& error) override;
    bool isMaximized(bool& maximized, QString& error) override;
    bool maximize(QString& error) override;
    bool unmaximize(QString& error) override;
    bool close(QString& error) override;
    bool startDragging(QString& error) override;
    bool startResizing(Qt::Edges edges, QString& error) override;

private:
    QPointer<QWidget> m_window;
};

// The live clock at the right end of the header: 24-hour time over the CLDR date line,
// renewed every second from the moment it is first shown.
class HeaderClock final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeaderClock)

public:
    explicit HeaderClock(QWidget* parent = nullptr);
    QString timeText() const { return m_time; }
    QString dateText() const { return m_date; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    QTimer m_timer;
    QString m_time;
    QString m_date;
};

// Drag handle, minimise, maximise/restore and close, for a window without a native frame.
class WindowControls final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowControls)

public:
    using Log = std::function<void(const QString&)>;
    WindowControls(WindowOps& ops, Log log, QWidget* parent = nullptr);

    bool maximizedFlag() const { return m_maximized; }
    QAbstractButton* dragHandle() const { return m_drag; }
    QAbstractButton* minimizeButton() const { return m_minimize; }
    QAbstractButton* maximizeButton() const { return m_maximize; }
    QAbstractButton* closeButton() const { return m_close; }

    // Called on every size change of the window: the flag follows the window's real state.
    void onResized();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshFlag();
    void setFlag(bool maximized);

    WindowOps& m_ops;
    Log m_log;
    bool m_maximized = false;
    bool m_queried = false;
    QAbstractButton* m_drag;
    QAbstractButton* m_minimize;
    QAbstractButton* m_maximize;
    QAbstractButton* m_close;
};

// Turns a primary press on an empty stretch of the header into the platform's own window move.
// Presses on buttons, fields and the no-drag zones are left alone; double clicks do nothing.
class DragArea final : public QObject {
    Q_OBJECT

public:
    DragArea(QWidget* header, WindowOps& ops);
    // A widget inside which a press never moves the window.
    void addNoDragZone(QWidget* zone);
    // A widget on which a primary press does move the window (a menu's click-catching layer).
    void addDragSurface(QWidget* surface);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool movesWindow(QWidget* target) const;
    QWidget* m_header;
    WindowOps& m_ops;
    QList<QPointer<QWidget>> m_noDrag;
};

// Puts the clock and the window controls at the right end of the header's first row, turns
// presses on the header into window moves, and keeps the window from getting narrower than the
// header can be laid out in. The controls are returned: they follow the window's state.
WindowControls* mountChrome(ui::Header& header, MainWindow& window, WindowOps& ops,
                            WindowControls::Log log);

} // namespace quillary::shell

#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillary::shell {

// Turns SIGTERM and SIGINT into a call on the event loop's thread, so that a `kill` or a
// logout closes the window exactly as its close control does. Only one may exist.
class SignalBridge final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalBridge)

public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quillary::shell

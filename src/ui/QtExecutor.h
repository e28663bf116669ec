#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

namespace quillary::ui {

// Runs tasks on the thread of `context` through its event loop; tasks that arrive after the
// context is gone are dropped.
inline std::function<void(std::function<void()>)> qtExecutor(QObject* context) {
    return [guard = QPointer<QObject>(context)](std::function<void()> task) {
        if (QObject* target = guard.data()) {
            QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
        }
    };
}

} // namespace quillary::ui

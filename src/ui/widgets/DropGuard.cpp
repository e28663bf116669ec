/*
 * Swallows drags that carry URLs through an event filter on the application object, which sees
 * events before the widgets they are meant for.
 */
#include "ui/widgets/DropGuard.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

namespace quillary::ui {

namespace {

class DropGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Enter and move events derive from QDropEvent, so one cast serves all three types.
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() && drop->mimeData()->hasUrls()) {
                drop->setDropAction(Qt::IgnoreAction);
                drop->ignore();
                // Ends delivery here; without it the widget under the pointer could still accept
                // the drag.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void refuseOutsideFiles() {
    static QPointer<QObject> installed; // gone with the application it was made for
    QCoreApplication* app = QCoreApplication::instance();
    // The filter is a child of the application and dies with it, which clears the pointer, so a
    // later application object can get its own.
    if (!app || installed) {
        return;
    }
    installed = new DropGuard(app);
    app->installEventFilter(installed);
}

} // namespace quillary::ui

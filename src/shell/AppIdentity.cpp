#include "shell/AppIdentity.h"

#include "shell/MainWindow.h"
#include "storage/DataFolder.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>

namespace quillary::shell {
namespace {

// The application as assistive technologies see it, named by its display name.
class NamedApplication final : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return QGuiApplication::applicationDisplayName();
        }
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* namedApplication(const QString& className, QObject* object) {
    if (object == qApp && className == QLatin1String("QApplication")) {
        return new NamedApplication;
    }
    return nullptr;
}

} // namespace

void setApplicationIdentity() {
    const QString applicationId = QString::fromUtf8(storage::kApplicationId.data(),
                                                    qsizetype(storage::kApplicationId.size()));
    QApplication::setApplicationName(applicationId);
    QApplication::setApplicationDisplayName(QString::fromUtf8(MainWindow::kTitle));
    QApplication::setOrganizationName(QStringLiteral("quillary"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setDesktopFileName(applicationId);
    QAccessible::installFactory(namedApplication);
    // An interface made for the application before the factory came (an accessibility bridge
    // may ask early) is dropped, so that the next question is answered by the factory.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    if (application && !dynamic_cast<NamedApplication*>(application)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
    }
}

} // namespace quillary::shell

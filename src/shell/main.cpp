#include "shell/MainWindow.h"
#include "shell/SignalBridge.h"
#include "storage/DataFolder.h"
#include "storage/DatabaseService.h"
#include "storage/Migrations.h"
#include "ui/LoadingScreen.h"
#include "ui/QtExecutor.h"

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

constexpr int kFatalExitCode = 101;

int fatal(const std::string& error) {
    std::cerr << "Failed to run the application: " << error << std::endl;
    return kFatalExitCode;
}

QtMessageHandler g_defaultMessageHandler = nullptr;

// Qt ends the process on a fatal failure of its own (no usable display, say); it ends with the
// program's fatal status and message instead.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::_Exit(fatal(message.toStdString()));
    }
    g_defaultMessageHandler(type, context, message);
}

int run(int argc, char** argv) {
    using namespace quillary;

    g_defaultMessageHandler = qInstallMessageHandler(onQtMessage);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(shell::MainWindow::kTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(shell::MainWindow::kTitle));
    QApplication::setOrganizationName(QStringLiteral("quillary"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setDesktopFileName(QString::fromUtf8(storage::kApplicationId.data(),
                                                       qsizetype(storage::kApplicationId.size())));

    // Registered now, opened only when the interface loads it.
    storage::DatabaseService databases(storage::programMigrations(), ui::qtExecutor(&app));

    shell::MainWindow window;
    window.setContent(new ui::LoadingScreen);
    window.centreOnScreen();

    shell::SignalBridge signalBridge;
    QObject::connect(&signalBridge, &shell::SignalBridge::terminationRequested, &window,
                     &QWidget::close);

    window.show();
    window.activateWindow();

    databases.load(std::string(storage::kMainDatabase), [](storage::Result<std::string> loaded) {
        if (!loaded) {
            std::cerr << "Failed to init DB: " << loaded.error() << std::endl;
        }
    });

    const int status = QApplication::exec();
    // Every database is closed, and every write on disk, before the process ends.
    databases.shutdown();
    if (status != 0) {
        return fatal("the event loop ended with status " + std::to_string(status));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        return fatal(e.what());
    } catch (...) {
        return fatal("unknown error");
    }
}

#include "shell/MainWindow.h"
#include "shell/SignalBridge.h"
#include "shell/WindowChrome.h"
#include "state/Dates.h"
#include "state/Mirror.h"
#include "state/Store.h"
#include "state/Synchroniser.h"
#include "storage/Backup.h"
#include "storage/DataFolder.h"
#include "storage/DatabaseService.h"
#include "storage/Migrations.h"
#include "ui/Header.h"
#include "ui/HeaderParts.h"
#include "ui/QtExecutor.h"
#include "ui/RootLayout.h"
#include "ui/Toast.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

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
#ifdef SIGXFSZ
    // A file grown past the process's size limit fails its write (and is reported) rather than
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(shell::MainWindow::kTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(shell::MainWindow::kTitle));
    QApplication::setOrganizationName(QStringLiteral("quillary"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    ui::theme::loadFonts();
    QApplication::setDesktopFileName(QString::fromUtf8(storage::kApplicationId.data(),
                                                       qsizetype(storage::kApplicationId.size())));

    const auto diagnostic = [](const std::string& line) { std::cerr << line << std::endl; };
    const storage::Executor onInterfaceThread = ui::qtExecutor(&app);

    // Registered now, opened only when the interface loads it.
    storage::DatabaseService databases(storage::programMigrations(), onInterfaceThread);
    auto dataFolder = storage::applicationDataFolder();
    if (!dataFolder) {
        diagnostic("Failed to find the data folder: " + dataFolder.error());
    }
    state::Mirror mirror(dataFolder ? dataFolder.value() : std::filesystem::current_path(),
                         diagnostic);
    // A daily copy of the data file, made beside the running program; joined on the way out.
    std::jthread backup;
    if (dataFolder) {
        backup = std::jthread([folder = dataFolder.value(), diagnostic] {
            const auto outcome = storage::backUpIfDue(folder / "quillary.db", folder / "backups",
                                                      state::nowMillis());
            if (!outcome.error.empty()) {
                diagnostic("Backup: " + outcome.error);
            }
        });
    }
    state::AppProvider store;
    state::Synchroniser synchroniser(store, &databases, mirror, onInterfaceThread, diagnostic);

    shell::MainWindow window;
    auto* root = new ui::RootLayout(store);
    shell::QtWindowOps windowOps(&window);
    shell::WindowControls* controls = nullptr;
    root->setHeaderReady([&](ui::Header* header) {
        auto* cluster = new QWidget(header);
        auto* row = new QHBoxLayout(cluster);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new shell::HeaderClock(cluster));
        controls = new shell::WindowControls(
            windowOps, [](const QString& line) { std::cerr << line.toStdString() << std::endl; },
            cluster);
        row->addWidget(controls);
        header->chromeSlot()->addWidget(cluster);
        header->chromeChanged();
        auto* drag = new shell::DragArea(header, windowOps);
        for (QWidget* zone : header->noDragZones()) {
            drag->addNoDragZone(zone);
        }
        drag->addNoDragZone(cluster);
        drag->addDragSurface(header->sortList()->layer());
    });
    synchroniser.setSaveFailedHandler([root](const std::string&) {
        root->showToast(QString::fromUtf8(ui::kSaveFailed), QStringLiteral("error"));
    });
    window.setContent(root);
    window.centreOnScreen();
    window.setResizeListener([&controls] {
        if (controls) {
            controls->onResized();
        }
    });

    shell::SignalBridge signalBridge;
    QObject::connect(&signalBridge, &shell::SignalBridge::terminationRequested, &window,
                     &QWidget::close);

    window.show();
    window.activateWindow();

    synchroniser.start();

    const int status = QApplication::exec();
    synchroniser.setSaveFailedHandler({}); // the window is about to go
    // The mirror and every database write are on disk before the process ends; the answers are
    // awaited a little, so that a copy whose changes the database confirmed loses its mark and
    // the next start need not carry it.
    synchroniser.flush();
    QElapsedTimer waited;
    waited.start();
    while (!synchroniser.settled() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    synchroniser.flush();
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

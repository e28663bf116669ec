#include "shell/AppIdentity.h"
#include "shell/FolderClaim.h"
#include "shell/MainWindow.h"
#include "shell/SignalBridge.h"
#include "shell/WindowChrome.h"
#include "shell/WindowEdges.h"
#include "state/Dates.h"
#include "state/Mirror.h"
#include "state/Store.h"
#include "state/Synchroniser.h"
#include "storage/Backup.h"
#include "storage/DataFolder.h"
#include "storage/DatabaseService.h"
#include "storage/Migrations.h"
#include "ui/PlatformLook.h"
#include "ui/QtExecutor.h"
#include "ui/frame/Header.h"
#include "ui/frame/KeptAsideNotice.h"
#include "ui/frame/ReminderService.h"
#include "ui/frame/RootLayout.h"
#include "ui/frame/Toast.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

constexpr int kFatalExitCode = 101;

int fatal(const std::string& error) {
    std::cerr << "Failed to run the application: " << error << std::endl;
    return kFatalExitCode;
}

QtMessageHandler g_defaultMessageHandler = nullptr;

// Qt ends the process on a fatal failure of its own (no usable display, say); it ends with the
// program's fatal status and message instead. A platform without a window manager (offscreen)
// says at every change of the window's smallest size that it cannot pass it on, and that it
// cannot raise the window when another start asks for it: neither is a failure, and the
// diagnostic output is kept for failures.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::_Exit(fatal(message.toStdString()));
    }
    if (type == QtWarningMsg &&
        (message == QLatin1String("This plugin does not support propagateSizeHints()") ||
         message == QLatin1String("This plugin does not support raise()"))) {
        return;
    }
    g_defaultMessageHandler(type, context, message);
}

// Once the start-up load has ended, calls `loaded` (when given), then `stored` once the copy of
// the state holding what was loaded is settled, with the cause if it could not be stored.
// Subscribed after the synchroniser, so that the copy has already been asked for when the
// load's end is told.
void afterLoad(quillary::state::AppProvider& store, std::function<void()> loaded,
               quillary::state::AppProvider::Stored stored) {
    auto subscription = std::make_shared<int>(-1);
    *subscription = store.subscribe([&store, loaded = std::move(loaded), stored = std::move(stored),
                                     subscription](const quillary::state::AppState& previous,
                                                   const quillary::state::AppState& current) {
        if (!previous.isLoading || current.isLoading) {
            return;
        }
        store.unsubscribe(*subscription);
        if (loaded) {
            loaded();
        }
        store.afterStored(stored);
    });
}

// Work for idle moments runs below the interface thread.
void lowerThreadPriority() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

// Start-up timing for bench/startup_bench, off unless QUILLARY_STARTUP_REPORT names a file: the
// program appends "load <ns>" when the load ends and "mirror <ns>" once the copy of the state
// holding what was loaded is on disk ("mirror-failed <ns>" if it could not be stored), in
// CLOCK_MONOTONIC nanoseconds. It only watches.
void reportStartupTo(quillary::state::AppProvider& store) {
    const char* file = std::getenv("QUILLARY_STARTUP_REPORT");
    if (!file || !*file) {
        return;
    }
    const auto append = [path = std::string(file)](const char* what) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (FILE* out = std::fopen(path.c_str(), "a")) {
            std::fprintf(out, "%s %lld\n", what,
                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(out);
        }
    };
    afterLoad(
        store, [append] { append("load"); },
        [append](const std::optional<std::string>& error) {
            append(error ? "mirror-failed" : "mirror");
        });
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
    shell::setApplicationIdentity();
    // Qt's own words (dialogs, keys), the text fields' menus and the tooltips, before any widget.
    ui::applyPlatformLook(app);

    const auto diagnostic = [](const std::string& line) { std::cerr << line << std::endl; };
    const storage::Executor onInterfaceThread = ui::qtExecutor(&app);

    auto dataFolder = storage::applicationDataFolder();
    if (!dataFolder) {
        diagnostic("Failed to find the data folder: " + dataFolder.error());
    }
    // One program per data folder: two would each write whole records from their own state and
    // undo each other's changes, and their copies and temporary files would replace one another.
    // The folder is locked before anything in it is read or written, and held to the very end
    // (the claim outlives everything below); a later start only asks this one to come forward.
    shell::FolderClaim claim;
    if (dataFolder) {
        claim = shell::claimDataFolder(dataFolder.value(), diagnostic);
        if (claim.heldElsewhere) {
            return shell::deferToHolder(claim, dataFolder.value(), diagnostic);
        }
    }

    // Registered now, opened only when the interface loads it.
    storage::DatabaseService databases(storage::programMigrations(), onInterfaceThread);
    state::Mirror mirror(dataFolder ? dataFolder.value() : std::filesystem::current_path(),
                         diagnostic);
    state::AppProvider store;
    state::Synchroniser synchroniser(store, &databases, mirror, onInterfaceThread, diagnostic);
    // The journal is read on the storage threads while the window is being built; what they
    // read reaches the store once the event loop runs.
    synchroniser.start();

    // Preparing the fonts takes a while: the journal is already being read meanwhile.
    ui::theme::loadFonts();
    shell::MainWindow window;
    auto* root = new ui::RootLayout(store);
    shell::QtWindowOps windowOps(&window);
    shell::WindowControls* controls = nullptr;
    root->setHeaderReady([&](ui::Header* header) {
        controls = shell::mountChrome(*header, window, windowOps, [](const QString& line) {
            std::cerr << line.toStdString() << std::endl;
        });
    });
    // The window's edges resize it, though the interface covers them.
    new shell::WindowEdges(window, windowOps);
    synchroniser.setSaveStateHandler(
        [root](const std::optional<std::string>& cause) { root->setSaveFailure(cause); });
    synchroniser.setScheduler([&app](std::chrono::milliseconds delay, std::function<void()> retry) {
        QTimer::singleShot(delay, &app, std::move(retry));
    });
    // Closing while a change is on disk nowhere would lose it: the user is asked first.
    window.setCloseGuard([&synchroniser, root, &window] {
        if (!synchroniser.unsavedChanges()) {
            return true;
        }
        const auto cause = synchroniser.saveFailure();
        if (!cause) {
            return true; // on its way to disk: the exit waits for it
        }
        root->askBeforeClosing(*cause, [&window] { window.closeNow(); });
        return false;
    });
    window.setContent(root);
    window.centreOnScreen();
    window.setResizeListener([&controls] {
        if (controls) {
            controls->onResized();
        }
    });

    shell::SignalBridge signalBridge;
    // A termination signal (a logout, a kill) is not a question: the window closes, and the
    // program ends without folding the change log into a new copy (the next start reads the
    // log; a large journal's copy would take longer to write than a logout waits).
    bool terminated = false;
    QObject::connect(&signalBridge, &shell::SignalBridge::terminationRequested, &window,
                     [&terminated, &window] {
                         terminated = true;
                         window.closeNow();
                     });

    if (claim.listener) {
        QObject::connect(claim.listener.get(), &shell::ActivationListener::activationRequested,
                         root, [root, diagnostic](qint64 caller, const QString& channel) {
                             diagnostic("Brought the window forward for another start (pid " +
                                        std::to_string(caller) + ", " + channel.toStdString() +
                                        ")");
                             root->bringWindowForward();
                         });
    }

    window.show();
    window.activateWindow();

    reportStartupTo(store);
    afterLoad(store,
              [&synchroniser, root] {
                  if (const auto& aside = synchroniser.keptAside()) {
                      root->showNotice(ui::keptAsideNotice(*aside));
                  }
              },
              {});
    // A daily copy of the data file, made beside the running program once the journal is loaded
    // and its first copy stored, so that it never slows the start; joined on the way out.
    std::jthread backup;
    if (dataFolder) {
        afterLoad(store, {}, [&backup, folder = dataFolder.value(), diagnostic](const auto&) {
            backup = std::jthread([folder, diagnostic] {
                lowerThreadPriority();
                const auto outcome = storage::backUpIfDue(folder / "quillary.db",
                                                          folder / "backups", state::nowMillis());
                if (!outcome.error.empty()) {
                    diagnostic("Backup: " + outcome.error);
                }
            });
        });
    }

    // Reminders notify through the desktop once the journal is there; "Открыть" on one brings the
    // window forward with the entry open.
    std::unique_ptr<ui::ReminderService> reminders;
    if (dataFolder) {
        reminders = std::make_unique<ui::ReminderService>(store, dataFolder.value(), diagnostic);
        root->setReminders(reminders.get());
        QObject::connect(reminders.get(), &ui::ReminderService::openRequested, root,
                         &ui::RootLayout::openFromReminder);
        afterLoad(store, [&reminders] { reminders->start(); }, {});
    }

    const int status = QApplication::exec();
    // The window is gone: a start from here on is told that the journal is still open rather
    // than sent to a window that will not come back. The lock itself is held to the end.
    claim.listener.reset();
    root->setReminders(nullptr);
    reminders.reset();
    synchroniser.setSaveStateHandler({}); // the window is about to go
    synchroniser.setScheduler({});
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
    // The copy at rest is whole: what the change log held is folded into it.
    if (!terminated) {
        mirror.finish();
    }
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

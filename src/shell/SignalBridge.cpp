/*
 * Carries a signal from its handler to the event loop over a socket pair. The handler writes a
 * byte to one end, the notifier watches the other, and its activation leads to
 * terminationRequested. The pair is global because a signal handler is given no object to work on.
 */
#include "shell/SignalBridge.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quillary::shell {

#ifdef Q_OS_UNIX
namespace {

int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe, read on the event loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}

} // namespace
#endif

SignalBridge::SignalBridge(QObject* parent)
    : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        // Without the pair no handler is installed, and the signals keep the behaviour they had.
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_pipe[1], &byte, 1);
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
#endif
}

SignalBridge::~SignalBridge() {
#ifdef Q_OS_UNIX
    if (g_pipe[0] >= 0) {
        // Handlers go first, so that no later signal writes to a closed descriptor.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        delete m_notifier;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
#endif
}

} // namespace quillary::shell

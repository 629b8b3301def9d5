#include "platform/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace platform {
namespace {

std::function<void()>& endingHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<void()>& saveHandler() {
    static std::function<void()> handler;
    return handler;
}

void runEndingHandler() {
    if (endingHandler())
        endingHandler()();
}

// The desktop asks whether the program may end and lets it save its work: the answer is
// always yes (the request is never cancelled), and the handler runs the close at once.
void watchSessionManager() {
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
        // The program takes no arguments and keeps nothing to resume.
        manager.setRestartHint(QSessionManager::RestartNever);
        SessionEnd::saveRequested();
    });
}

#ifdef Q_OS_UNIX

// The self-pipe: the signal handler may only write a byte; the user-interface thread reads it.
int signalPipe[2] = {-1, -1};

void onEndingSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool openSignalPipe() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    for (int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // A burst of signals must never block the handler, nor an empty read the UI thread.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void drainSignalPipe() {
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void setEndingSignalAction(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void unblockEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

// Before the window exists there is nothing to close: the program just ends.
void onEndingSignalBeforeInstall(int) {
    ::_exit(0);
}

void watchEndingSignals() {
    if (signalPipe[0] == -1) {
        if (!openSignalPipe()) {
            // Without the pipe a signal cannot reach the close; it still ends the program.
            setEndingSignalAction(onEndingSignalBeforeInstall);
            unblockEndingSignals();
            return;
        }
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
            // Signals that arrived together make one notice; while the handler runs (it may
            // open a modal box) further signals wait for it to finish.
            drainSignalPipe();
            notifier->setEnabled(false);
            runEndingHandler();
            notifier->setEnabled(true);
        });
    }
    setEndingSignalAction(onEndingSignal);
    unblockEndingSignals();
}

#endif

}  // namespace

void SessionEnd::endAtOnceUntilInstalled() {
#ifdef Q_OS_UNIX
    setEndingSignalAction(onEndingSignalBeforeInstall);
    unblockEndingSignals();
#endif
}

void SessionEnd::saveRequested() {
    // Another program may still cancel the end of the session: the work is saved, and the
    // program runs on until the session really ends (which closes the windows).
    if (saveHandler())
        saveHandler()();
}

void SessionEnd::install(std::function<void()> onEnding, std::function<void()> onSaveRequest) {
    endingHandler() = std::move(onEnding);
    saveHandler() = std::move(onSaveRequest);
    watchSessionManager();
#ifdef Q_OS_UNIX
    watchEndingSignals();
#endif
}

}  // namespace platform

#include "support/StorageErrors.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <csignal>

#include "storage/StorageError.h"

QString ErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const storage::StorageError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

namespace {

// Runs in the forked child: sets the limit, runs the operation and sends the message through the
// pipe.
[[noreturn]] void RunInChild(const std::function<void()>& operation, int resource, rlim_t maximum,
                             int pipeEnd) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{maximum, maximum};
    if (setrlimit(resource, &limit) != 0)
        _exit(1);
    const QByteArray message = ErrorOf(operation).toUtf8();
    const bool sent =
        ::write(pipeEnd, message.constData(), size_t(message.size())) == ssize_t(message.size());
    _exit(sent ? 0 : 1);
}

// The operation's message as ErrorOf gives it, from a child process under the limit.
QString ErrorInChild(const std::function<void()>& operation, int resource, rlim_t maximum) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return QStringLiteral("(no pipe)");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        RunInChild(operation, resource, maximum, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    QByteArray received;
    char buffer[256];
    for (ssize_t n; child > 0 && (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return QStringLiteral("(child failed)");
    return QString::fromUtf8(received);
}

}  // namespace

QString ErrorOnFullDisk(const std::function<void()>& write, rlim_t maxFileBytes) {
    return ErrorInChild(write, RLIMIT_FSIZE, maxFileBytes);
}

QString ErrorWithLittleMemory(const std::function<void()>& operation, rlim_t extraBytes) {
    // The address space in use now: the first figure of /proc/self/statm, in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return QStringLiteral("(no statm)");
    const rlim_t pages = statm.readAll().split(' ').value(0).toULongLong();
    return ErrorInChild(operation, RLIMIT_AS, pages * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes);
}

#include "support/StorageErrors.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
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

// Runs in the forked child: limits the file size, writes and sends the message through the pipe.
[[noreturn]] void WriteInChild(const std::function<void()>& write, rlim_t maxFileBytes,
                               int pipeEnd) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{maxFileBytes, maxFileBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    const QByteArray message = ErrorOf(write).toUtf8();
    const bool sent =
        ::write(pipeEnd, message.constData(), size_t(message.size())) == ssize_t(message.size());
    _exit(sent ? 0 : 1);
}

}  // namespace

QString ErrorOnFullDisk(const std::function<void()>& write, rlim_t maxFileBytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return QStringLiteral("(no pipe)");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        WriteInChild(write, maxFileBytes, pipeEnds[1]);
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

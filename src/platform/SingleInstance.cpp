#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace platform {
namespace {

QString userId() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// The user's runtime folder, which lives as long as the user's session.
QString tokenFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/penoka-") + userId();
    QDir().mkpath(fallback);
    QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return fallback;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name)
    : path_(tokenFolder() + QLatin1Char('/') + name + QStringLiteral(".lock")) {}

#ifdef Q_OS_UNIX

SingleInstance::~SingleInstance() {
    if (fd_ < 0)
        return;
    // Removed while still locked, so no other copy can lock this file after it has gone.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

// The token is whichever file the path names at the moment it is locked. Creating the file and
// locking it are two steps; a copy that opened the file just before its holder removed it would
// lock a file that is no longer the token, so the lock counts only when the path still names the
// locked file. A file is never removed by a copy that does not hold its lock, so a copy between
// creating and locking the token never loses it to another.
bool SingleInstance::acquire() {
    if (fd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(path_);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;  // a running copy holds it (or the system refuses locks here)
        }
        struct stat locked;
        struct stat named;
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            fd_ = fd;
            break;
        }
        ::close(fd);  // the holder removed it meanwhile: try the file that is there now
    }
    // Empty until the holder runs (a token left by an earlier holder may still hold its id).
    [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
    return true;
}

void SingleInstance::setRunning() {
    if (fd_ < 0)
        return;
    const QByteArray id = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, id.constData(), id.size(), 0);
}

#else

SingleInstance::~SingleInstance() = default;

// The system's own file sharing rules make the lock file safe here; a token whose owner has
// ended is recognised as stale.
bool SingleInstance::acquire() {
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(path_);
        lock_->setStaleLockTime(0);
    }
    return lock_->isLocked() || lock_->tryLock(0) ||
           (lock_->removeStaleLockFile() && lock_->tryLock(0));
}

void SingleInstance::setRunning() {}

#endif

}  // namespace platform

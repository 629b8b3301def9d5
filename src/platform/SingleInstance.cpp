#include "platform/SingleInstance.h"

#include "platform/RuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace platform {
namespace {

#ifdef Q_OS_UNIX

// Opens the token without following a symbolic link, made exclusively (O_EXCL) when missing.
// Anything else at its path (a link, a FIFO, a file of another owner) is removed first: only
// this user can enter the folder, so it is nobody's token. The descriptor, or -1.
int OpenToken(const QByteArray& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;  // another copy made it meanwhile
            return fd;
        }
        struct stat status;
        if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid())
            return fd;
        if (fd >= 0)
            ::close(fd);
        else if (errno != ELOOP && errno != ENXIO && errno != EACCES)
            return -1;
        ::unlink(path.constData());
    }
    return -1;
}

#endif

}  // namespace

SingleInstance::SingleInstance(const QString& name) {
    const QString folder = PrivateRuntimeFolder();
    if (!folder.isEmpty())
        path_ = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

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
    if (path_.isEmpty())
        return false;  // no private runtime folder: refused()
    const QByteArray path = QFile::encodeName(path_);
    for (;;) {
        const int fd = OpenToken(path);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;  // a running copy holds it (or the system refuses locks here)
        }
        struct stat locked;
        struct stat named;
        if (::fstat(fd, &locked) == 0 && ::lstat(path.constData(), &named) == 0 &&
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
    if (path_.isEmpty())
        return false;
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

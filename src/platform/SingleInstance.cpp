#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <cerrno>
#include <csignal>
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

bool processIsGone(qint64 pid) {
#ifdef Q_OS_UNIX
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
#else
    Q_UNUSED(pid);
    return false;  // QLockFile itself recognises a dead owner here.
#endif
}

// A token whose owner process on this machine has ended, or whose content was never written
// because its owner died while creating it.
bool ownerIsGone(const QLockFile& lock) {
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!lock.getLockInfo(&pid, &hostName, &appName))
        return true;
    const bool thisMachine = hostName.isEmpty() || hostName == QSysInfo::machineHostName();
    return thisMachine && processIsGone(pid);
}

}  // namespace

SingleInstance::SingleInstance(const QString& name)
    : lock_(std::make_unique<QLockFile>(tokenFolder() + QLatin1Char('/') + name +
                                        QStringLiteral(".lock"))) {
    // The token never grows old: only the end of its owner makes it stale.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    if (lock_->isLocked() || lock_->tryLock(0))
        return true;
    if (lock_->error() != QLockFile::LockFailedError || !ownerIsGone(*lock_))
        return false;
    // removeStaleLockFile() refuses while a live process still holds the file's native lock,
    // so a running copy never loses its token here.
    return lock_->removeStaleLockFile() && lock_->tryLock(0);
}

}  // namespace platform

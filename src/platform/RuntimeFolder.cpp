#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "storage/FileSystem.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace platform {

#ifdef Q_OS_UNIX

bool IsPrivateFolder(const QString& folder, bool followLink) {
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat status;
    const bool own = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) &&
                     status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    ::close(fd);
    return own;
}

namespace {

// The folder made with mode 0700 when missing (never through a link), then checked: the
// folder, or an empty string when it is no private folder of this user's.
QString MadePrivate(const QString& folder) {
    if (folder.isEmpty())
        return {};
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder, false) ? folder : QString();
}

}  // namespace

QString ChoosePrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& temporaryFolder,
                                   const QString& cacheFolder) {
    // The session's own runtime folder, which the login made for this user.
    if (!xdgRuntimeDir.isEmpty() && QDir::isAbsolutePath(xdgRuntimeDir) &&
        IsPrivateFolder(xdgRuntimeDir, true))
        return QDir::cleanPath(xdgRuntimeDir);
    // A folder of a name that every copy of this user finds, in a place others may write into.
    if (!temporaryFolder.isEmpty()) {
        const QString shared =
            MadePrivate(QDir::cleanPath(temporaryFolder) + QStringLiteral("/penoka-") +
                        QString::number(::geteuid()));
        if (!shared.isEmpty())
            return shared;
    }
    // That name taken by another user: a folder in the user's own cache folder.
    if (cacheFolder.isEmpty() || !storage::fs::MakeFolders(cacheFolder))
        return {};
    return MadePrivate(QDir::cleanPath(cacheFolder) + QStringLiteral("/runtime"));
}

#else

bool IsPrivateFolder(const QString& folder, bool) {
    return QFileInfo(folder).isDir();
}

QString ChoosePrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& temporaryFolder,
                                   const QString&) {
    // The token and the channel are objects of the system's that carry this user's access.
    return xdgRuntimeDir.isEmpty() ? temporaryFolder : xdgRuntimeDir;
}

#endif

QString PrivateRuntimeFolder() {
#ifdef Q_OS_UNIX
    return ChoosePrivateRuntimeFolder(
        qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(),
        storage::fs::UserFolder("XDG_CACHE_HOME", QStringLiteral(".cache")));
#else
    return ChoosePrivateRuntimeFolder(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath(), {});
#endif
}

QString RuntimeFolderRefusal() {
#ifdef Q_OS_UNIX
    const QString user = QString::number(::geteuid());
#else
    const QString user = qEnvironmentVariable("USERNAME");
#endif
    return QStringLiteral("ほかのﾕｰｻﾞｰが入れない ﾌｫﾙﾀﾞ を用意できないため、起動できません (%1)")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(QDir::tempPath()) +
                                      QStringLiteral("/penoka-") + user));
}

}  // namespace platform

#include "storage/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#endif

namespace storage::fs {

namespace {

// True when something (a file, a folder or a symbolic link, even a dangling one) has this path.
bool EntryExists(const QFileInfo& info) {
    return info.exists() || info.isSymLink();
}

// Makes the written bytes durable, so that a full disk that shows only now (delayed
// allocation) is reported before the old file is replaced.
bool SyncToDisk(QFileDevice& file) {
#ifdef Q_OS_UNIX
    // EINVAL and EROFS: the file cannot be synced at all, which is no failure of this write.
    return ::fsync(file.handle()) == 0 || errno == EINVAL || errno == EROFS;
#else
    Q_UNUSED(file);
    return true;  // commit() syncs; there is nothing more to learn here
#endif
}

#ifdef Q_OS_UNIX

// The kind of a directory entry, from the type the folder listing gives with each name. Only
// for a symbolic link (which may point to a folder) and on file systems that give no type is
// the entry itself looked at.
bool IsFolder(DIR* folder, const dirent& entry) {
    switch (entry.d_type) {
        case DT_DIR:
            return true;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat status;
            // Follows a link to its target; a dangling link is no folder.
            return ::fstatat(::dirfd(folder), entry.d_name, &status, 0) == 0 &&
                   S_ISDIR(status.st_mode);
        }
        default:
            return false;
    }
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

#endif

}  // namespace

void ForEachEntryName(const QString& folder, EntryKind kind,
                      const std::function<bool(QString name)>& visit) {
#ifdef Q_OS_UNIX
    // The folder is read directly: QDirIterator would look up every entry's details (a
    // QFileInfo each), which for a folder of thousands of items costs far more than the
    // reading itself.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  &::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        if (kind == EntryKind::NotFolder && IsFolder(dir.get(), *entry))
            continue;
        if (!visit(QFile::decodeName(entry->d_name)))
            return;
    }
#else
    const QDir::Filters kinds = kind == EntryKind::NotFolder ? QDir::Files : QDir::AllEntries;
    QDirIterator entries(folder, kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        if (!visit(entries.nextFileInfo().fileName()))
            return;
    }
#endif
}

QString FindEntry(const QString& folder, const QString& name) {
    return FindEntries(folder, {name}).constFirst();
}

QStringList FindEntries(const QString& folder, const QStringList& names) {
    QStringList found;
    qsizetype missing = 0;
    for (const QString& name : names) {
        const bool exact =
            !name.isEmpty() && EntryExists(QFileInfo(folder + QLatin1Char('/') + name));
        found.append(exact ? name : QString());
        missing += exact || name.isEmpty() ? 0 : 1;
    }
    if (missing == 0)
        return found;
    // No exact match for some: look through the folder for entries that differ only in case.
    ForEachEntryName(folder, EntryKind::Any, [&](const QString& entry) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (found[i].isEmpty() && !names[i].isEmpty() &&
                entry.compare(names[i], Qt::CaseInsensitive) == 0) {
                found[i] = entry;
                --missing;
            }
        }
        return missing > 0;
    });
    return found;
}

QString ResolvePath(const QString& folder, const QString& name) {
    const QString found = FindEntry(folder, name);
    return folder + QLatin1Char('/') + (found.isEmpty() ? name : found);
}

bool IsReadOnly(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    constexpr auto kWriteBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // The permission bits are checked by hand because root may write any file regardless.
    return !(info.permissions() & kWriteBits) || !info.isWritable();
}

WriteResult WriteAtomically(const QString& path, QByteArrayView bytes) {
    // QFileInfo follows a symbolic link, so these look at the file the link points to.
    if (QFileInfo(path).isDir() || IsReadOnly(path))
        return WriteResult::CannotCreate;

    // QSaveFile follows a symbolic link to its target, writes a temporary file beside the target
    // with the target's permissions and renames it over the target only in commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::CannotCreate;
    // Flushed and synced here, with every error checked: commit() of Qt 6.4 ignores a failed
    // flush of its write buffer (a short write on a full disk) and would replace the old file
    // with the truncated one. The destructor throws the temporary file away.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush() ||
        !SyncToDisk(file)) {
        file.cancelWriting();
        return WriteResult::ShortWrite;
    }
    if (file.commit())
        return WriteResult::Ok;
    // The data is all written; a file system that refuses the final name (too long, say) means
    // the file cannot be created, not that the write stopped short.
    return file.error() == QFileDevice::RenameError ? WriteResult::CannotCreate
                                                    : WriteResult::ShortWrite;
}

std::optional<QByteArray> ReadWhole(const QString& path) {
    if (QFileInfo(path).isDir())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

}  // namespace storage::fs

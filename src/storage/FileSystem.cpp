#include "storage/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <optional>
#include <vector>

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

// Probing a name's spellings costs a look-up each: beyond this many the folder is read instead.
constexpr qsizetype kMaxSpellings = 64;

// The characters that compare equal to c without regard to letter case (c among them), as
// QString::compare with Qt::CaseInsensitive compares: by their simple case folding.
QList<QChar> CaseVariants(QChar c) {
    // Built once: for each folded character, the other characters that fold to it.
    static const QHash<char16_t, QList<QChar>> others = [] {
        QHash<char16_t, QList<QChar>> map;
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const QChar x{char16_t(u)};
            if (x.isSurrogate())
                continue;
            const QChar folded = x.toCaseFolded();
            if (folded != x)
                map[folded.unicode()].append(x);
        }
        return map;
    }();
    const QChar folded = c.toCaseFolded();
    QList<QChar> variants{folded};
    variants.append(others.value(folded.unicode()));
    return variants;
}

// Every spelling of name that compares equal to it without regard to letter case, or nothing
// when there are more than kMaxSpellings of them (or the name holds characters beyond the
// basic plane, whose spellings are not worked out here).
std::optional<QStringList> Spellings(const QString& name) {
    QStringList spellings{QString()};
    for (const QChar c : name) {
        if (c.isSurrogate())
            return std::nullopt;
        const QList<QChar> variants = CaseVariants(c);
        if (spellings.size() * variants.size() > kMaxSpellings)
            return std::nullopt;
        QStringList longer;
        longer.reserve(spellings.size() * variants.size());
        for (const QString& spelling : std::as_const(spellings)) {
            for (const QChar v : variants)
                longer.append(spelling + v);
        }
        spellings = std::move(longer);
    }
    return spellings;
}

}  // namespace

void ForEachEntryNameBytes(const QString& folder, EntryKind kind,
                           const std::function<bool(QByteArrayView name)>& visit) {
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
        if (!visit(QByteArrayView(entry->d_name)))
            return;
    }
#else
    const QDir::Filters kinds = kind == EntryKind::NotFolder ? QDir::Files : QDir::AllEntries;
    QDirIterator entries(folder, kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        if (!visit(QFile::encodeName(entries.nextFileInfo().fileName())))
            return;
    }
#endif
}

void ForEachEntryName(const QString& folder, EntryKind kind,
                      const std::function<bool(QString name)>& visit) {
    ForEachEntryNameBytes(folder, kind, [&](QByteArrayView name) {
        return visit(QFile::decodeName(QByteArray::fromRawData(name.data(), name.size())));
    });
}

QString FindEntry(const QString& folder, const QString& name) {
    return FindEntries(folder, {name}).constFirst();
}

QStringList FindEntries(const QString& folder, const QStringList& names) {
    QStringList found;
    // The names still to look for in the folder.
    std::vector<bool> open(names.size(), false);
    qsizetype missing = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const bool exact =
            !name.isEmpty() && EntryExists(QFileInfo(folder + QLatin1Char('/') + name));
        found.append(exact ? name : QString());
        if (exact || name.isEmpty())
            continue;
        // A name with few spellings is looked up in each of them, which in a folder of
        // thousands of entries is far quicker than reading the folder.
        if (const std::optional<QStringList> spellings = Spellings(name)) {
            for (const QString& spelling : *spellings) {
                if (spelling != name &&
                    EntryExists(QFileInfo(folder + QLatin1Char('/') + spelling))) {
                    found[i] = spelling;
                    break;
                }
            }
            continue;
        }
        open[i] = true;
        ++missing;
    }
    if (missing == 0)
        return found;
    // Too many spellings for some: look through the folder for entries that differ only in case.
    ForEachEntryName(folder, EntryKind::Any, [&](const QString& entry) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (open[i] && entry.compare(names[i], Qt::CaseInsensitive) == 0) {
                found[i] = entry;
                open[i] = false;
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

#include "storage/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <QRandomGenerator>
#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <memory>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace storage::fs {

namespace {

#ifdef Q_OS_UNIX
FileStamp StampOfStatus(const struct stat& status) {
    if (!S_ISREG(status.st_mode))
        return {};
    return {true, qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec),
            quint64(status.st_dev), quint64(status.st_ino)};
}
#endif

// True when something (a file, a folder or a symbolic link, even a dangling one) has this path.
bool EntryExists(const QFileInfo& info) {
    return info.exists() || info.isSymLink();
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
// A large folder takes longer to read, and allows more look-ups: as many as its size in bytes
// (about 32 for each entry on the usual file systems) divided by kFolderBytesPerSpelling, which
// keeps the look-ups well below the reading of the folder.
constexpr qsizetype kMaxSpellings = 64;
constexpr qint64 kFolderBytesPerSpelling = 320;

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
// when there are more than most of them (or the name holds characters beyond the basic plane,
// whose spellings are not worked out here).
std::optional<QStringList> Spellings(const QString& name, qsizetype most) {
    QStringList spellings{QString()};
    for (const QChar c : name) {
        if (c.isSurrogate())
            return std::nullopt;
        const QList<QChar> variants = CaseVariants(c);
        if (spellings.size() * variants.size() > most)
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

QString DecodeEntryName(QByteArrayView name) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // What QFile::decodeName does here (file names are UTF-8 to Qt 6), without its detour
    // through the general converter, which took most of the time of listing a large folder.
    return QString::fromUtf8(name);
#else
    return QFile::decodeName(QByteArray::fromRawData(name.data(), name.size()));
#endif
}

void ForEachEntryNameText(const QString& folder, EntryKind kind,
                          const std::function<bool(QStringView name)>& visit) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // QString::fromUtf8 decoding into one buffer for all names: each name on its own, and a
    // byte order mark in front dropped, as fromUtf8 drops it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString buffer;
    ForEachEntryNameBytes(folder, kind, [&](QByteArrayView name) {
        const qsizetype room = decoder.requiredSpace(name.size());
        if (buffer.size() < room)
            buffer.resize(std::max(room, 2 * buffer.size()));
        const QChar* end = decoder.appendToBuffer(buffer.data(), name);
        return visit(QStringView(buffer.constData(), end));
    });
#else
    ForEachEntryNameBytes(folder, kind,
                          [&](QByteArrayView name) { return visit(DecodeEntryName(name)); });
#endif
}

void ForEachEntryName(const QString& folder, EntryKind kind,
                      const std::function<bool(QString name)>& visit) {
    ForEachEntryNameBytes(folder, kind,
                          [&](QByteArrayView name) { return visit(DecodeEntryName(name)); });
}

bool HasEntry(const QString& folder, const QString& name, EntryKind kind) {
    const QFileInfo info(folder + QLatin1Char('/') + name);
    // isDir follows a link to its target; a dangling link is no folder.
    return EntryExists(info) && (kind == EntryKind::Any || !info.isDir());
}

QString FindEntry(const QString& folder, const QString& name) {
    return FindEntries(folder, {name}).constFirst();
}

QStringList FindEntries(const QString& folder, const QStringList& names) {
    QStringList found;
    // The names still to look for in the folder.
    std::vector<bool> open(names.size(), false);
    qsizetype missing = 0;
    const qsizetype mostSpellings =
        std::max<qint64>(kMaxSpellings, QFileInfo(folder).size() / kFolderBytesPerSpelling);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const bool exact =
            !name.isEmpty() && EntryExists(QFileInfo(folder + QLatin1Char('/') + name));
        found.append(exact ? name : QString());
        if (exact || name.isEmpty())
            continue;
        // A name with few spellings is looked up in each of them, which in a folder of
        // thousands of entries is far quicker than reading the folder.
        if (const std::optional<QStringList> spellings = Spellings(name, mostSpellings)) {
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

bool IsFolderReadOnly(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    constexpr auto kWriteBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // As for files, the bits are checked by hand because root may write into any folder.
    return !(info.permissions() & kWriteBits) || !info.isWritable();
}

QString UserFolder(const char* variable, const QString& fallback) {
    QString folder = qEnvironmentVariable(variable);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QLatin1Char('/') + fallback;
    return QDir::cleanPath(folder) + QStringLiteral("/penoka");
}

QString FolderHash(const QString& folder) {
    const QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

bool MakeFolders(const QString& folder) {
    // The folders to make, the innermost first.
    QStringList missing;
    for (QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
         !info.exists() && !info.isSymLink() && !info.isRoot(); info.setFile(info.path()))
        missing.prepend(info.filePath());
    if (!QDir().mkpath(folder))
        return false;
    for (const QString& made : std::as_const(missing))
        SyncFolder(QFileInfo(made).path());
    return true;
}

bool RenameDurably(const QString& from, const QString& to) {
    if (!QFile::rename(from, to))
        return false;
    const QString fromFolder = QFileInfo(from).absolutePath();
    const QString toFolder = QFileInfo(to).absolutePath();
    SyncFolder(toFolder);
    if (fromFolder != toFolder)
        SyncFolder(fromFolder);
    return true;
}

#ifdef Q_OS_UNIX

namespace {

const QString kTemporaryPrefix = QStringLiteral("~penoka-");
const QString kTemporarySuffix = QStringLiteral(".tmp");

// The file the path names: a symbolic link is followed to its target, also when the target does
// not exist yet (it is then created).
QString FinalPath(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// The process id that a temporary file's name holds, or 0 when the name is no such name.
qint64 TemporaryFileOwner(QStringView fileName) {
    if (!fileName.startsWith(kTemporaryPrefix) || !fileName.endsWith(kTemporarySuffix))
        return 0;
    const QStringView middle =
        fileName.sliced(kTemporaryPrefix.size(),
                        fileName.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
    const qsizetype dash = middle.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash + 1 == middle.size())
        return 0;
    for (const QChar c : middle) {
        if (c != QLatin1Char('-') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return 0;
    }
    bool ok = false;
    const qint64 pid = middle.first(dash).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool ProcessIsRunning(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Creates a new temporary file in the folder; its descriptor, or -1.
int CreateTemporaryFile(const QString& folder, QString& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + QLatin1Char('/') + kTemporaryPrefix + QString::number(::getpid()) +
               QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate(), 36) +
               kTemporarySuffix;
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

FileStamp StampOf(const QString& path) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return StampOfStatus(status);
}

WriteResult WriteAtomically(const QString& path, std::span<const QByteArrayView> pieces,
                            FolderEntry entry, FileStamp* stamp) {
    const QString target = FinalPath(path);
    const QFileInfo info(target);
    // Only a regular file is ever replaced: a folder, a device, a FIFO or a socket of this name
    // is something that cannot be created as a file.
    const bool exists = info.exists();
    if (exists && !info.isFile())
        return WriteResult::CannotCreate;
    if (IsReadOnly(target) || IsFolderReadOnly(info.path()))
        return WriteResult::CannotCreate;

    QString temporary;
    const int fd = CreateTemporaryFile(info.path(), temporary);
    if (fd < 0)
        return WriteResult::CannotCreate;
    const QByteArray temporaryName = QFile::encodeName(temporary);
    struct stat status;
    if (exists && ::stat(QFile::encodeName(target).constData(), &status) == 0)
        ::fchmod(fd, status.st_mode & 07777);
    // Synced before the rename, so that a full disk that shows only now (delayed allocation) is
    // reported before the old file is replaced. EINVAL and EROFS: the file cannot be synced at
    // all, which is no failure of this write.
    const bool written = std::all_of(pieces.begin(), pieces.end(),
                                     [fd](QByteArrayView piece) { return WriteAll(fd, piece); }) &&
                         (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    struct stat writtenStatus;
    if (stamp && ::fstat(fd, &writtenStatus) == 0)
        *stamp = StampOfStatus(writtenStatus);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporaryName.constData());
        return WriteResult::ShortWrite;
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0) {
        // The data is all written; a file system that refuses the final name (too long, say)
        // means the file cannot be created, not that the write stopped short.
        ::unlink(temporaryName.constData());
        return WriteResult::CannotCreate;
    }
    // Until the folder is synced, a power cut may leave its entry naming the old file.
    if (entry == FolderEntry::Synced)
        SyncFolder(info.path());
    return WriteResult::Ok;
}

bool SyncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool IsTemporaryFileName(const QString& fileName) {
    return TemporaryFileOwner(fileName) != 0;
}

void RemoveLeftoverTemporaryFiles(const QString& folder) {
    QStringList leftovers;
    ForEachEntryNameText(folder, EntryKind::NotFolder, [&](QStringView name) {
        const qint64 owner = TemporaryFileOwner(name);
        if (owner != 0 && !ProcessIsRunning(owner))
            leftovers.append(name.toString());
        return true;
    });
    for (const QString& name : std::as_const(leftovers)) {
        const QString path = folder + QLatin1Char('/') + name;
        // Only a regular file (not a link to one elsewhere) is removed.
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            QFile::remove(path);
    }
}

std::optional<QByteArray> ReadWhole(const QString& path, FileStamp* stamp) {
    // Opened without blocking, so that a FIFO never waits for a writer; what it is is then
    // looked at on the open file itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (stamp)
        *stamp = StampOfStatus(status);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(status.st_size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done,
                                   size_t(std::min<qsizetype>(bytes.size() - done, 1 << 30)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;  // the file became shorter since it was opened
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

#else

FileStamp StampOf(const QString& path) {
    // The file's own index, which an atomic replacement changes, through the file opened for
    // nothing but its attributes.
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    FileStamp stamp{true, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000, 0, 0};
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION file;
        if (::GetFileInformationByHandle(handle, &file)) {
            stamp.device = file.dwVolumeSerialNumber;
            stamp.fileId = (quint64(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
        }
        ::CloseHandle(handle);
    }
    return stamp;
}

WriteResult WriteAtomically(const QString& path, std::span<const QByteArrayView> pieces,
                            FolderEntry, FileStamp* written) {
    if (QFileInfo(path).isDir() || IsReadOnly(path) || IsFolderReadOnly(QFileInfo(path).path()))
        return WriteResult::CannotCreate;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::CannotCreate;
    for (const QByteArrayView bytes : pieces) {
        if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
            file.cancelWriting();
            return WriteResult::ShortWrite;
        }
    }
    if (file.commit()) {
        if (written)
            *written = StampOf(path);
        return WriteResult::Ok;
    }
    return file.error() == QFileDevice::RenameError ? WriteResult::CannotCreate
                                                    : WriteResult::ShortWrite;
}

bool SyncFolder(const QString&) {
    // A folder cannot be opened as a file here; the file system keeps its entries on its own.
    return false;
}

bool IsTemporaryFileName(const QString&) {
    return false;
}

void RemoveLeftoverTemporaryFiles(const QString&) {}

std::optional<QByteArray> ReadWhole(const QString& path, FileStamp* stamp) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (stamp)
        *stamp = StampOf(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(file.size());
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

#endif

WriteResult WriteAtomically(const QString& path, QByteArrayView bytes, FolderEntry entry,
                            FileStamp* written) {
    return WriteAtomically(path, std::span<const QByteArrayView>(&bytes, 1), entry, written);
}

}  // namespace storage::fs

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
#include <cstdio>
#include <memory>
#include <utility>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <memory>
#endif

namespace storage::fs {

#ifdef Q_OS_WIN
// True when the entry is a reparse point: a symbolic link, a junction, or another of its kind.
bool IsReparsePoint(const QString& path);
#endif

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

// Whether a directory entry is a regular file, from the type the folder listing gives with each
// name; only on file systems that give no type is the entry itself looked at. A symbolic link
// is never followed: it is no regular file, whatever it points to.
bool IsRegularFile(DIR* folder, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return true;
        case DT_UNKNOWN: {
            struct stat status;
            return ::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(status.st_mode);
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
        if (kind == EntryKind::RegularFile && !IsRegularFile(dir.get(), *entry))
            continue;
        if (!visit(QByteArrayView(entry->d_name)))
            return;
    }
#else
    const QDir::Filters kinds = kind == EntryKind::RegularFile ? QDir::Files : QDir::AllEntries;
    QDirIterator entries(folder, kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo info = entries.nextFileInfo();
        // A symbolic link, a junction or another reparse point is no regular file.
        if (kind == EntryKind::RegularFile &&
            (info.isSymbolicLink() || info.isJunction() || IsReparsePoint(info.filePath())))
            continue;
        if (!visit(QFile::encodeName(info.fileName())))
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
    const QString path = folder + QLatin1Char('/') + name;
    return kind == EntryKind::Any ? EntryExists(QFileInfo(path)) : StampOf(path).exists;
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

// A descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor now: true when the close succeeded.
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// A path split into its folder, opened (the folder itself may be a symbolic link, and is
// followed), and the name of its last part, which every call then takes relative to the folder's
// descriptor without following a link of that name.
struct InFolder {
    Descriptor folder;
    QByteArray name;
    QString folderPath;
};

InFolder OpenFolderOf(const QString& path) {
    const QFileInfo info(path);
    return {Descriptor(::open(QFile::encodeName(info.path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
            QFile::encodeName(info.fileName()), info.path()};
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

// Creates a new temporary file in the folder; its descriptor, or -1. name receives its name.
int CreateTemporaryFile(int folder, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(kTemporaryPrefix + QString::number(::getpid()) + QLatin1Char('-') +
                                 QString::number(QRandomGenerator::global()->generate(), 36) +
                                 kTemporarySuffix);
        // O_EXCL never follows a link: whatever is there already makes another name.
        const int fd = ::openat(folder, name.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// True when the folder, open as a descriptor, takes no new files: no write bit at all (also
// for root), or this user may not write into it.
bool FolderDescriptorIsReadOnly(int folder) {
    struct stat status;
    return ::fstat(folder, &status) != 0 || !(status.st_mode & kWriteBits) ||
           ::faccessat(folder, ".", W_OK, AT_EACCESS) != 0;
}

}  // namespace

FileStamp StampOf(const QString& path) {
    // The entry itself: a symbolic link is no regular file, whatever it points to.
    struct stat status;
    if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return StampOfStatus(status);
}

bool IsReadOnly(const QString& path) {
    struct stat status;
    if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Anything that is not a regular file (a link among them) is never written to. The
    // permission bits are checked by hand because root may write any file regardless.
    return !S_ISREG(status.st_mode) || !(status.st_mode & kWriteBits) ||
           ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0;
}

namespace {

// The new file written and synced under a temporary name in the file's folder, ready to take
// the file's place: result Ok, or why not (the temporary file is gone then).
struct Prepared {
    WriteResult result = WriteResult::CannotCreate;
    InFolder in;
    QByteArray temporary;
};

Prepared PrepareReplacement(const QString& path, std::span<const QByteArrayView> pieces,
                            FileStamp* stamp) {
    Prepared prepared{WriteResult::CannotCreate, OpenFolderOf(path), {}};
    const InFolder& in = prepared.in;
    if (!in.folder.valid())
        return prepared;
    const int folder = in.folder.get();
    // Only a regular file is ever replaced: a symbolic link, a folder, a device, a FIFO or a
    // socket of this name is something that cannot be created as a file. The rename replaces the
    // entry itself, never what a link there points to.
    struct stat existing;
    const bool exists = ::fstatat(folder, in.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || !(existing.st_mode & kWriteBits) ||
                   ::faccessat(folder, in.name.constData(), W_OK, AT_EACCESS) != 0))
        return prepared;
    if (FolderDescriptorIsReadOnly(folder))
        return prepared;

    Descriptor file(CreateTemporaryFile(folder, prepared.temporary));
    if (!file.valid())
        return prepared;
    if (exists)
        ::fchmod(file.get(), existing.st_mode & 07777);
    // Synced before the rename, so that a full disk that shows only now (delayed allocation) is
    // reported before the old file is replaced. EINVAL and EROFS: the file cannot be synced at
    // all, which is no failure of this write.
    const int fd = file.get();
    const bool written = std::all_of(pieces.begin(), pieces.end(),
                                     [fd](QByteArrayView piece) { return WriteAll(fd, piece); }) &&
                         (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    struct stat writtenStatus;
    if (stamp && ::fstat(fd, &writtenStatus) == 0)
        *stamp = StampOfStatus(writtenStatus);
    if (!file.close() || !written) {
        ::unlinkat(folder, prepared.temporary.constData(), 0);
        prepared.result = WriteResult::ShortWrite;
        return prepared;
    }
    prepared.result = WriteResult::Ok;
    return prepared;
}

// Reads the regular file of the name in the folder without following a link: its bytes and
// stamp, and whether it changed while it was read. Nothing when it is no regular file.
std::optional<Displaced> ReadDisplaced(int folder, const QByteArray& name,
                                       const FileStamp* unread) {
    const Descriptor file(
        ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat before;
    if (!file.valid() || ::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    Displaced displaced;
    displaced.stamp = StampOfStatus(before);
    if (unread && displaced.stamp == *unread) {
        displaced.unread = true;
        return displaced;
    }
    QByteArray& bytes = displaced.bytes;
    bytes.reserve(qsizetype(std::min<qint64>(displaced.stamp.size, 64 * 1024 * 1024)) + 1);
    // Read to its end, whatever its size said: another program may still be writing into it.
    // Enough to compare with any file kept as an item; the file itself is kept whole.
    constexpr qsizetype kMostBytes = qsizetype(64) * 1024 * 1024;
    char buffer[65536];
    while (bytes.size() < kMostBytes) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    struct stat after;
    displaced.changing = ::fstat(file.get(), &after) != 0 ||
                         StampOfStatus(after) != displaced.stamp ||
                         bytes.size() != displaced.stamp.size;
    return displaced;
}

bool ExchangeIsUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTTY;
}

}  // namespace

WriteResult WriteAtomically(const QString& path, std::span<const QByteArrayView> pieces,
                            FolderEntry entry, FileStamp* stamp) {
    Prepared prepared = PrepareReplacement(path, pieces, stamp);
    if (prepared.result != WriteResult::Ok)
        return prepared.result;
    const int folder = prepared.in.folder.get();
    if (::renameat(folder, prepared.temporary.constData(), folder, prepared.in.name.constData()) !=
        0) {
        // The data is all written; a file system that refuses the final name (too long, say)
        // means the file cannot be created, not that the write stopped short.
        ::unlinkat(folder, prepared.temporary.constData(), 0);
        return WriteResult::CannotCreate;
    }
    // Until the folder is synced, a power cut may leave its entry naming the old file.
    if (entry == FolderEntry::Synced)
        ::fsync(folder);
    return WriteResult::Ok;
}

ReplaceResult ReplaceFile(const QString& path, std::span<const QByteArrayView> pieces,
                          const FileStamp& expected, Replacement how, FileStamp* written,
                          std::optional<Displaced>* displaced, bool readExpected) {
    if (displaced)
        displaced->reset();
    Prepared prepared = PrepareReplacement(path, pieces, written);
    switch (prepared.result) {
        case WriteResult::Ok:
            break;
        case WriteResult::CannotCreate:
            return ReplaceResult::CannotCreate;
        case WriteResult::ShortWrite:
            return ReplaceResult::ShortWrite;
    }
    const int folder = prepared.in.folder.get();
    const QByteArray& temporary = prepared.temporary;
    const QByteArray& name = prepared.in.name;
    const auto giveUp = [&](ReplaceResult result) {
        ::unlinkat(folder, temporary.constData(), 0);
        return result;
    };
#ifdef Q_OS_LINUX
    // The new file and whatever is in its place change places in one step: nothing another
    // program puts there after any check can be replaced unseen.
    for (int attempt = 0; how == Replacement::Exchange && attempt < 8; ++attempt) {
        if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_EXCHANGE) ==
            0) {
            std::optional<Displaced> out =
                ReadDisplaced(folder, temporary, readExpected ? nullptr : &expected);
            if (!out) {
                // A folder or anything else that is no regular file got there meanwhile: it goes
                // back to its place, and nothing is written.
                ::renameat2(folder, temporary.constData(), folder, name.constData(),
                            RENAME_EXCHANGE);
                return giveUp(ReplaceResult::CannotCreate);
            }
            out->path = prepared.in.folderPath + QLatin1Char('/') + QFile::decodeName(temporary);
            ::fsync(folder);
            if (displaced)
                *displaced = std::move(out);
            else
                ::unlinkat(folder, temporary.constData(), 0);
            return ReplaceResult::Ok;
        }
        if (errno == ENOENT) {
            // Nothing in its place: the new file takes the name unless something got there
            // first, which is then exchanged.
            if (::renameat2(folder, temporary.constData(), folder, name.constData(),
                            RENAME_NOREPLACE) == 0) {
                ::fsync(folder);
                return ReplaceResult::Ok;
            }
            if (errno == EEXIST)
                continue;
        }
        if (!ExchangeIsUnsupported(errno))
            return giveUp(ReplaceResult::CannotCreate);
        break;  // the file system cannot exchange: the check right before the rename
    }
#endif
    // The file's stamp looked at again right before the rename: when it is not the one expected,
    // another program changed the file, and nothing is replaced.
    struct stat now;
    const FileStamp current = ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
                                  ? StampOfStatus(now)
                                  : FileStamp{};
    if (current != expected)
        return giveUp(ReplaceResult::Moved);
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
        return giveUp(ReplaceResult::CannotCreate);
    ::fsync(folder);
    return ReplaceResult::Ok;
}

bool SyncFolder(const QString& folder) {
    const Descriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

bool RemoveDurably(const QString& path) {
    const InFolder in = OpenFolderOf(path);
    if (!in.folder.valid() || ::unlinkat(in.folder.get(), in.name.constData(), 0) != 0)
        return false;
    // Until the folder is synced, a power cut may bring the entry back.
    ::fsync(in.folder.get());
    return true;
}

bool IsTemporaryFileName(const QString& fileName) {
    return TemporaryFileOwner(fileName) != 0;
}

void RemoveLeftoverTemporaryFiles(const QString& folder) {
    QStringList leftovers;
    ForEachEntryNameText(folder, EntryKind::RegularFile, [&](QStringView name) {
        const qint64 owner = TemporaryFileOwner(name);
        if (owner != 0 && !ProcessIsRunning(owner))
            leftovers.append(name.toString());
        return true;
    });
    const Descriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return;
    for (const QString& name : std::as_const(leftovers)) {
        const QByteArray encoded = QFile::encodeName(name);
        // Only a regular file (not a link to one elsewhere) is removed.
        struct stat status;
        if (::fstatat(fd.get(), encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            ::unlinkat(fd.get(), encoded.constData(), 0);
    }
}

std::optional<QByteArray> ReadWhole(const QString& path, FileStamp* stamp) {
    // Opened without blocking, so that a FIFO never waits for a writer, and without following a
    // symbolic link; what it is is then looked at on the open file itself.
    const Descriptor file(::open(QFile::encodeName(path).constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    const int fd = file.get();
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

namespace {

// The entry itself opened for its attributes, or for reading, without following a symbolic
// link, a junction or any other reparse point (FILE_FLAG_OPEN_REPARSE_POINT).
HANDLE OpenEntry(const QString& path, DWORD access) {
    return ::CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                         access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
}

// The stamp of the open entry: a stamp of no file unless it is a regular file (no folder, no
// reparse point, no device).
FileStamp StampOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION file;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &file) ||
        (file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return {};
    const quint64 ticks =
        (quint64(file.ftLastWriteTime.dwHighDateTime) << 32) | file.ftLastWriteTime.dwLowDateTime;
    // 100-nanosecond ticks since 1601 to nanoseconds since 1970.
    constexpr quint64 kEpochTicks = 116444736000000000ULL;
    return {true, qint64((quint64(file.nFileSizeHigh) << 32) | file.nFileSizeLow),
            qint64(ticks - kEpochTicks) * 100, file.dwVolumeSerialNumber,
            (quint64(file.nFileIndexHigh) << 32) | file.nFileIndexLow};
}

}  // namespace

bool IsReparsePoint(const QString& path) {
    const DWORD attributes = ::GetFileAttributesW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileStamp StampOf(const QString& path) {
    // The file's own index, which an atomic replacement changes, through the entry opened for
    // nothing but its attributes.
    const HANDLE handle = OpenEntry(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const FileStamp stamp = StampOfHandle(handle);
    ::CloseHandle(handle);
    return stamp;
}

bool IsReadOnly(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (!StampOf(path).exists)
        return true;  // a folder, a link or another reparse point is never written to
    constexpr auto kWriteBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & kWriteBits) || !info.isWritable();
}

WriteResult WriteAtomically(const QString& path, std::span<const QByteArrayView> pieces,
                            FolderEntry, FileStamp* written) {
    // QSaveFile would write through a link to its target: a reparse point is refused first.
    if (IsReadOnly(path) || IsFolderReadOnly(QFileInfo(path).path()))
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

ReplaceResult ReplaceFile(const QString& path, std::span<const QByteArrayView> pieces,
                          const FileStamp& expected, Replacement, FileStamp* written,
                          std::optional<Displaced>* displaced, bool) {
    // No exchange here: the stamp is looked at again right before the replacement.
    if (displaced)
        displaced->reset();
    if (StampOf(path) != expected)
        return ReplaceResult::Moved;
    switch (WriteAtomically(path, pieces, FolderEntry::Synced, written)) {
        case WriteResult::Ok:
            return ReplaceResult::Ok;
        case WriteResult::CannotCreate:
            return ReplaceResult::CannotCreate;
        case WriteResult::ShortWrite:
            return ReplaceResult::ShortWrite;
    }
    return ReplaceResult::ShortWrite;
}

bool SyncFolder(const QString&) {
    // A folder cannot be opened as a file here; the file system keeps its entries on its own.
    return false;
}

bool RemoveDurably(const QString& path) {
    // DeleteFileW removes a link itself, never its target.
    return ::DeleteFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
}

bool IsTemporaryFileName(const QString&) {
    return false;
}

void RemoveLeftoverTemporaryFiles(const QString&) {}

std::optional<QByteArray> ReadWhole(const QString& path, FileStamp* stamp) {
    const HANDLE handle = OpenEntry(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    struct HandleCloser {
        void operator()(HANDLE open) const { ::CloseHandle(open); }
    };
    const std::unique_ptr<void, HandleCloser> closer(handle);
    const FileStamp opened = StampOfHandle(handle);
    if (!opened.exists)
        return std::nullopt;
    if (stamp)
        *stamp = opened;
    QByteArray bytes;
    try {
        bytes.resize(opened.size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        if (!::ReadFile(handle, bytes.data() + done, chunk, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;  // the file became shorter since it was opened
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

#endif

WriteResult WriteAtomically(const QString& path, QByteArrayView bytes, FolderEntry entry,
                            FileStamp* written) {
    return WriteAtomically(path, std::span<const QByteArrayView>(&bytes, 1), entry, written);
}

}  // namespace storage::fs

#include "storage/ConflictCopies.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#endif

#include "storage/Cp932.h"
#include "storage/FileSystem.h"

namespace storage {

namespace {

const QString kExtension = QStringLiteral(".txt");

// The file name of an item whose name has an exact Unicode form (every candidate has one).
QString FileNameOf(const ItemName& name) {
    return cp932::Decode(name) + kExtension;
}

// True when both are regular files (no symbolic link either) of the same bytes, which a memo can
// hold.
bool SameBytes(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.isSymLink() || second.isSymLink() || !first.isFile() || !second.isFile() ||
        first.size() != second.size() || first.size() > kMaxItemFileBytes)
        return false;
    const std::optional<QByteArray> bytes = fs::ReadWhole(a);
    return bytes && bytes == fs::ReadWhole(b);
}

enum class Renamed { Done, Taken, Failed };

// Renames from to to, never over a file of that name: Taken when one is there.
Renamed RenameWithoutReplacing(const QString& from, const QString& to) {
#ifdef Q_OS_LINUX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return Renamed::Done;
    if (errno == EEXIST)
        return Renamed::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return Renamed::Failed;
    // A file system without the flag: a second link is made only where no file is, then the
    // first one goes.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return Renamed::Done;
        ::unlink(target.constData());
        return Renamed::Failed;
    }
    return errno == EEXIST ? Renamed::Taken : Renamed::Failed;
#else
    if (QFileInfo::exists(to))
        return Renamed::Taken;
    return QFile::rename(from, to) ? Renamed::Done : Renamed::Failed;
#endif
}

}  // namespace

FolderNames::FolderNames(const QString& dataFolder) {
    fs::ForEachEntryNameText(MemoFolderPath(dataFolder), fs::EntryKind::Any, [&](QStringView name) {
        add(name.toString());
        return true;
    });
}

QString FolderNames::entryOf(const ItemName& name) const {
    return entries_.value(FileNameOf(name).toCaseFolded());
}

int& FolderNames::nextNumber(const ItemName& secondName) {
    return numbers_[cp932::Decode(secondName)];
}

void FolderNames::add(const QString& fileName) {
    entries_.insert(fileName.toCaseFolded(), fileName);
}

std::optional<ItemName> TakeSyncConflict(const QString& dataFolder, const QString& fileName,
                                         FolderNames& names) {
    const std::optional<SyncConflictCopy> copy = SyncConflictOf(fileName);
    if (!copy)
        return std::nullopt;
    const QString folder = MemoFolderPath(dataFolder) + QLatin1Char('/');
    const QString from = folder + fileName;
    const QFileInfo info(from);
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    for (int number = 0;;) {
        const ItemName candidate =
            OtherVersionCandidate(copy->item, copy->minute, copy->second, number);
        const QString held = names.entryOf(candidate);
        if (held.isEmpty()) {
            switch (RenameWithoutReplacing(from, folder + FileNameOf(candidate))) {
                case Renamed::Done:
                    names.add(FileNameOf(candidate));
                    return candidate;
                case Renamed::Taken:
                    // Made after the folder was read: looked at as every name in use is.
                    names.add(FileNameOf(candidate));
                    continue;
                case Renamed::Failed:
                    return std::nullopt;
            }
        }
        // The names that the copy's own name gives may hold it already.
        if (number <= 1 && SameBytes(from, folder + held)) {
            if (!QFile::remove(from))
                return std::nullopt;
            return cp932::Encode(held.chopped(kExtension.size()));
        }
        if (number == 0) {
            number = 1;
        } else {
            int& next =
                names.nextNumber(OtherVersionCandidate(copy->item, copy->minute, copy->second, 1));
            next = std::max(next, number + 1);
            number = std::max(next, 2);
        }
    }
}

}  // namespace storage

#include "storage/ItemFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/StorageError.h"

namespace storage {

namespace {

const QString kMemoFolderName = QStringLiteral("Penmemo");
const QString kExtension = QStringLiteral(".txt");
constexpr qsizetype kMaxFileNameBytes = 255;

// The file name an item has on disk, or nothing when the name has no exact Unicode form (such a
// name cannot name a file).
std::optional<QString> FileNameOf(const ItemName& name) {
    if (NameHasControlChar(name))
        return std::nullopt;
    const std::optional<QString> decoded = cp932::DecodeStrict(name);
    if (!decoded)
        return std::nullopt;
    return *decoded + kExtension;
}

// Where an item's file is: the existing file whatever the case of its name, else the path a new
// file gets.
struct ItemLocation {
    QString path;
    bool exists = false;
};

// Locates the files of several items with at most one look through the memo folder; nothing for
// a name that cannot name a file. An entry whose name has no code page 932 form is no item file,
// even when it matches without regard to case (the Kelvin sign folds to "k"), and stays
// untouched.
QList<std::optional<ItemLocation>> LocateItems(const QString& dataFolder,
                                               const QList<ItemName>& names) {
    const QString folder = MemoFolderPath(dataFolder);
    QStringList fileNames;
    for (const ItemName& name : names)
        fileNames.append(FileNameOf(name).value_or(QString()));
    const QStringList found = fs::FindEntries(folder, fileNames);
    QList<std::optional<ItemLocation>> locations;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (fileNames[i].isEmpty())
            locations.append(std::nullopt);
        else if (found[i].isEmpty() || !cp932::EncodeStrict(found[i]))
            locations.append(ItemLocation{folder + QLatin1Char('/') + fileNames[i], false});
        else
            locations.append(ItemLocation{folder + QLatin1Char('/') + found[i], true});
    }
    return locations;
}

std::optional<ItemLocation> LocateItem(const QString& dataFolder, const ItemName& name) {
    return LocateItems(dataFolder, {name}).constFirst();
}

// The messages show the path as the platform writes paths ("\" on Windows).
[[noreturn]] void ThrowCannotOpen(const QString& path) {
    throw StorageError(QStringLiteral("ﾌｧｲﾙ %1 は開けません").arg(QDir::toNativeSeparators(path)));
}

[[noreturn]] void ThrowCannotCreate(const QString& path) {
    throw StorageError(
        QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(QDir::toNativeSeparators(path)));
}

[[noreturn]] void ThrowTooLarge() {
    throw StorageError(QStringLiteral("文字列の大きさが ﾒﾓ の制限を越えました"));
}

[[noreturn]] void ThrowShortWrite() {
    throw StorageError(QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ"));
}

// The code page 932 bytes of a listed file's name, or nothing when the file is no item file.
std::optional<QByteArray> ItemFileNameBytes(const QString& fileName) {
    if (!fileName.endsWith(kExtension, Qt::CaseInsensitive))
        return std::nullopt;
    // A file whose name has no code page 932 form, or holds a control character, is not an
    // item: it is never touched.
    std::optional<QByteArray> bytes = cp932::EncodeStrict(fileName);
    if (bytes && NameHasControlChar(*bytes))
        return std::nullopt;
    return bytes;
}

// The length of the item name in a listed file's name: up to the first "." within the first
// kMaxFileNameBytes bytes.
qsizetype ItemNameLength(QByteArrayView fileNameBytes) {
    const qsizetype taken = std::min(fileNameBytes.size(), kMaxFileNameBytes);
    const qsizetype dot = fileNameBytes.first(taken).indexOf('.');
    return dot >= 0 ? dot : taken;
}

// True when the listed file is a sync tool's conflict copy: such a name holds a "." before the one
// of its extension, which most names do not.
bool IsSyncConflictCopy(QStringView fileName) {
    return fileName.indexOf(u'.') != fileName.size() - kExtension.size() &&
           SyncConflictOf(fileName).has_value();
}

// The item name a listed file stands for, or nothing when the file is no item file.
std::optional<ItemName> ListedItemName(const QString& fileName) {
    if (IsSyncConflictCopy(fileName))
        return std::nullopt;
    const std::optional<QByteArray> bytes = ItemFileNameBytes(fileName);
    if (!bytes)
        return std::nullopt;
    return bytes->left(ItemNameLength(*bytes));
}

// Calls visit with the text of the item name a listed file stands for (cp932::Decode of
// ListedItemName); does nothing when the file is no item file.
template <typename Visit>
void VisitListedItemText(QStringView fileName, Visit&& visit) {
    if (!fileName.endsWith(kExtension, Qt::CaseInsensitive))
        return;
    // What ItemFileNameBytes refuses, found on the text without building its bytes: a character
    // without an exact code page 932 form, or a control character (the only characters whose
    // bytes are control bytes, as no byte of a double-byte character is below 0x40).
    if (std::any_of(fileName.cbegin(), fileName.cend(),
                    [](QChar c) { return IsControlCharacter(c.unicode()); }) ||
        !cp932::HasStrictForm(fileName) || IsSyncConflictCopy(fileName))
        return;
    // Every character of the file name has an exact code page 932 form and "." is a character
    // of its own there, so a name that ends at the first "." within the byte limit is the file
    // name's text up to it. The name ends in ".txt": there is a first ".".
    const QStringView name = fileName.first(fileName.indexOf(u'.'));
    if (cp932::EncodedLength(name) < kMaxFileNameBytes) {
        visit(name);
        return;
    }
    // Cut at the byte limit, perhaps inside a character, which decoding keeps.
    const std::optional<QByteArray> bytes = cp932::EncodeStrict(fileName);
    visit(QStringView(cp932::Decode(bytes->first(ItemNameLength(*bytes)))));
}

// Calls visit with the name of every file (not folder) in the memo folder, in the folder's
// order. The name is visit's own, to keep or change without a copy.
template <typename Visit>
void ForEachFileName(const QString& dataFolder, Visit visit) {
    fs::ForEachEntryName(MemoFolderPath(dataFolder), fs::EntryKind::RegularFile,
                         [&](QString fileName) {
                             visit(std::move(fileName));
                             return true;
                         });
}

const QString kDefaultNamePrefix = QStringLiteral("メモ");

ItemName DefaultItemName(qint64 number) {
    static const ItemName prefix = cp932::Encode(kDefaultNamePrefix);
    return prefix + QByteArray::number(number);
}

}  // namespace

std::optional<qint64> DefaultItemNumber(QStringView name) {
    // More digits than this are past every number that can be the first free one.
    constexpr qsizetype kMaxDigits = 18;
    if (!name.startsWith(kDefaultNamePrefix))
        return std::nullopt;
    const QStringView digits = name.sliced(kDefaultNamePrefix.size());
    if (digits.isEmpty() || digits.size() > kMaxDigits || digits.front() == u'0')
        return std::nullopt;
    qint64 number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

QString MemoFolderPath(const QString& dataFolder) {
    return fs::ResolvePath(QDir::cleanPath(dataFolder), kMemoFolderName);
}

QString ItemFilePath(const QString& dataFolder, const ItemName& name) {
    if (const std::optional<ItemLocation> location = LocateItem(dataFolder, name))
        return location->path;
    // No file can have this name; the path still shows what was asked for.
    return MemoFolderPath(dataFolder) + QLatin1Char('/') + cp932::Decode(name) + kExtension;
}

bool SameItemName(const ItemName& a, const ItemName& b) {
    // The lossless decoding keeps names without a strict form apart from every other name.
    return cp932::Decode(a).compare(cp932::Decode(b), Qt::CaseInsensitive) == 0;
}

bool ItemExists(const QString& dataFolder, const ItemName& name) {
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    return location && location->exists && fs::StampOf(location->path).exists;
}

QList<ItemName> ListItemNames(const QString& dataFolder) {
    QList<ItemName> names;
    ForEachFileName(dataFolder, [&](const QString& fileName) {
        if (std::optional<ItemName> name = ListedItemName(fileName))
            names.append(std::move(*name));
    });
    return names;
}

QList<ItemFileStamp> ListItemStamps(const QString& dataFolder) {
    const QString folder = MemoFolderPath(dataFolder) + QLatin1Char('/');
    QList<ItemFileStamp> stamps;
    ForEachFileName(dataFolder, [&](const QString& fileName) {
        if (std::optional<ItemName> name = ListedItemName(fileName)) {
            const fs::FileStamp stamp = fs::StampOf(folder + fileName);
            stamps.append({std::move(*name), stamp.size, stamp.modifiedNs / (1000 * 1000)});
        }
    });
    return stamps;
}

std::optional<ItemFileStamp> ItemStamp(const QString& dataFolder, const ItemName& name) {
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    if (!location || !location->exists)
        return std::nullopt;
    const fs::FileStamp stamp = fs::StampOf(location->path);
    if (!stamp.exists)
        return std::nullopt;  // a folder, a link or anything else that is no item file
    std::optional<ItemName> listed = ListedItemName(QFileInfo(location->path).fileName());
    if (!listed)
        return std::nullopt;
    return ItemFileStamp{std::move(*listed), stamp.size, stamp.modifiedNs / (1000 * 1000)};
}

void ForEachItemNameText(const QString& dataFolder,
                         const std::function<void(QStringView text)>& visit) {
    fs::ForEachEntryNameText(MemoFolderPath(dataFolder), fs::EntryKind::RegularFile,
                             [&](QStringView fileName) {
                                 VisitListedItemText(fileName, visit);
                                 return true;
                             });
}

std::optional<QString> ListedItemNameText(QStringView fileName) {
    std::optional<QString> listed;
    VisitListedItemText(fileName, [&](QStringView name) { listed = name.toString(); });
    return listed;
}

void ForEachItemFile(const QString& dataFolder,
                     const std::function<void(QStringView fileName, QStringView name)>& visit,
                     QStringList* syncConflicts) {
    fs::ForEachEntryNameText(
        MemoFolderPath(dataFolder), fs::EntryKind::RegularFile, [&](QStringView fileName) {
            if (syncConflicts && IsSyncConflictCopy(fileName))
                syncConflicts->append(fileName.toString());
            else
                VisitListedItemText(fileName, [&](QStringView name) { visit(fileName, name); });
            return true;
        });
}

QStringList ListItemNameTexts(const QString& dataFolder) {
    QStringList texts;
    ForEachItemNameText(dataFolder, [&](QStringView text) { texts.append(text.toString()); });
    return texts;
}

ItemName NextDefaultItemName(const QString& dataFolder, const QList<qint64>& existing) {
    // With k numbers known, the first one not among them is at most k + 1, so only the numbers
    // up to k + 1 need a mark.
    std::vector<bool> known(size_t(existing.size()) + 2, false);
    for (const qint64 number : existing) {
        if (number > 0 && number < qint64(known.size()))
            known[size_t(number)] = true;
    }
    for (qint64 number = 1;; ++number) {
        if (number < qint64(known.size()) && known[size_t(number)])
            continue;
        ItemName name = DefaultItemName(number);
        if (!ItemExists(dataFolder, name))
            return name;
    }
}

ItemText ItemTextOfBytes(QByteArrayView bytes) {
    QByteArray text = NormalizeLineBreaks(bytes);
    if (text.size() > kMaxItemFileBytes)
        ThrowTooLarge();
    const qsizetype zero = text.indexOf('\0');
    if (zero < 0)
        return {std::move(text), {}};
    return {text.left(zero), text.mid(zero)};
}

namespace {

// The bytes of the item's file, with its stamp as it was opened; the errors of ReadItemText.
QByteArray ReadItemBytes(const QString& dataFolder, const ItemName& name, fs::FileStamp* stamp) {
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    if (!location)
        ThrowCannotOpen(ItemFilePath(dataFolder, name));
    // The size decides before a byte is read: a file of gigabytes is never read into memory.
    if (fs::StampOf(location->path).size > kMaxItemFileBytes)
        ThrowTooLarge();
    std::optional<QByteArray> bytes = fs::ReadWhole(location->path, stamp);
    if (!bytes)
        ThrowCannotOpen(location->path);
    if (bytes->size() > kMaxItemFileBytes)
        ThrowTooLarge();  // it grew between the look at its size and the read
    return std::move(*bytes);
}

}  // namespace

LoadedItemFile LoadItemFile(const QString& dataFolder, const ItemName& name) {
    fs::FileStamp stamp;
    const QByteArray bytes = ReadItemBytes(dataFolder, name, &stamp);
    return {ItemTextOfBytes(bytes), RecordOf(stamp, bytes)};
}

ItemText ReadItemText(const QString& dataFolder, const ItemName& name) {
    return ItemTextOfBytes(ReadItemBytes(dataFolder, name, nullptr));
}

namespace {

fs::FileStamp WriteItemBytes(const QString& dataFolder, const ItemName& name,
                             QByteArrayView bytes) {
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    if (!location)
        ThrowCannotCreate(ItemFilePath(dataFolder, name));
    fs::FileStamp written;
    switch (fs::WriteAtomically(location->path, bytes, fs::FolderEntry::Synced, &written)) {
        case fs::WriteResult::Ok:
            return written;
        case fs::WriteResult::CannotCreate:
            ThrowCannotCreate(location->path);
        case fs::WriteResult::ShortWrite:
            ThrowShortWrite();
    }
    ThrowShortWrite();
}

QByteArray BytesOf(const ItemText& content) {
    return content.tail.isEmpty() ? content.text : content.text + content.tail;
}

// Another version's time is kept to the minute; its file's time may lie this far before the
// record is taken and still be within the file system's coarsest tick (FAT keeps two seconds).
constexpr qint64 kSettledAfterNs = qint64(2) * 1000 * 1000 * 1000;

}  // namespace

void WriteItemText(const QString& dataFolder, const ItemName& name, const ItemText& content) {
    WriteItemBytes(dataFolder, name, BytesOf(content));
}

ItemFileRecord SaveItemFile(const QString& dataFolder, const ItemName& name,
                            const ItemText& content) {
    const QByteArray bytes = BytesOf(content);
    return RecordOf(WriteItemBytes(dataFolder, name, bytes), bytes);
}

QByteArray HashOfItemBytes(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
}

ItemFileRecord RecordOf(const fs::FileStamp& stamp, QByteArrayView bytes) {
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
    // A time of change in the future (a clock that runs ahead elsewhere) never settles.
    const bool settled = stamp.exists && nowNs - stamp.modifiedNs >= kSettledAfterNs;
    return {stamp, stamp.exists ? HashOfItemBytes(bytes) : QByteArray(), settled};
}

ItemFileCheck CheckItemFile(const QString& dataFolder, const ItemName& name,
                            const ItemFileRecord& base, const fs::FileStamp& seenUnsettled) {
    using Result = ItemFileCheck::Result;
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    const fs::FileStamp now =
        location && location->exists ? fs::StampOf(location->path) : fs::FileStamp{};
    if (!now.exists)
        return {base.stamp.exists ? Result::Removed : Result::Same, {}, {}};
    if (base.settled && now == base.stamp)
        return {Result::Same, base, {}};
    fs::FileStamp read;
    const std::optional<QByteArray> bytes = fs::ReadWhole(location->path, &read);
    if (!bytes)
        return {Result::Same, base, {}};
    // Caught while another program writes it: read again later instead of kept half-written.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
    const bool shortened = base.stamp.exists && read.size < base.stamp.size &&
                           nowNs - read.modifiedNs < kSettledAfterNs && read != seenUnsettled;
    ItemFileRecord record = RecordOf(read, *bytes);
    if (fs::StampOf(location->path) != read || bytes->size() != read.size || shortened)
        return {Result::Unsettled, std::move(record), {}};
    if (base.stamp.exists && record.hash == base.hash)
        return {Result::Same, std::move(record), {}};
    return {Result::Changed, std::move(record), *bytes};
}

ItemName OtherVersionCandidate(const ItemName& name, QStringView minute, QStringView second,
                               int number) {
    const QString base = cp932::Decode(name);
    const QString mark =
        number == 0 ? QStringLiteral(" (別の版 %1)").arg(minute)
        : number == 1
            ? QStringLiteral(" (別の版 %1%2)").arg(minute, second)
            : QStringLiteral(" (別の版 %1%2+%3)").arg(minute, second, QString::number(number));
    // The name gives way to the mark, a character at a time, until the file name fits; a blank
    // left at its end goes too, as a typed name has none there.
    ItemName candidate;
    for (qsizetype kept = base.size(); kept >= 0; --kept) {
        candidate = cp932::Encode(QStringView(base).first(kept).trimmed().toString() + mark);
        if (ItemNameFits(candidate))
            break;
    }
    return candidate;
}

SavedItemFile SaveItemFileOver(const QString& dataFolder, const ItemName& name,
                               const ItemText& content, const ItemFileRecord& base,
                               fs::Replacement how) {
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    if (!location)
        ThrowCannotCreate(ItemFilePath(dataFolder, name));
    const QByteArray bytes = BytesOf(content);
    const QByteArrayView piece(bytes);
    fs::FileStamp written;
    std::optional<fs::Displaced> displaced;
    switch (fs::ReplaceFile(location->path, std::span<const QByteArrayView>(&piece, 1), base.stamp,
                            how, &written, &displaced, !base.settled)) {
        case fs::ReplaceResult::Ok:
            break;
        case fs::ReplaceResult::Moved:
            return {{}, std::nullopt, true};
        case fs::ReplaceResult::CannotCreate:
            ThrowCannotCreate(location->path);
        case fs::ReplaceResult::ShortWrite:
            ThrowShortWrite();
    }
    SavedItemFile saved{RecordOf(written, bytes), std::nullopt, false};
    if (!displaced)
        return saved;
    // The file the record was taken of (its settled stamp) needs no reading to be known.
    const QByteArray hash = displaced->unread ? base.hash : HashOfItemBytes(displaced->bytes);
    if (!displaced->changing &&
        ((base.stamp.exists && hash == base.hash) || hash == saved.record.hash)) {
        QFile::remove(displaced->path);  // what the memo's text was based on, or the same text
        return saved;
    }
    // Another program's version: its file itself becomes the other version's item.
    const QString folder = QFileInfo(location->path).path() + QLatin1Char('/');
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(displaced->stamp.modifiedNs / (1000 * 1000));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ItemName kept = OtherVersionName(
            name, time, [&](const ItemName& other) { return ItemExists(dataFolder, other); });
        if (fs::RenameDurably(displaced->path, folder + *FileNameOf(kept))) {
            saved.keptOtherVersion = kept;
            return saved;
        }
    }
    ThrowCannotCreate(folder + *FileNameOf(name));
}

ItemName OtherVersionName(const ItemName& name, const QDateTime& time,
                          const std::function<bool(const ItemName&)>& taken) {
    const QDateTime local = time.toLocalTime();
    const QString minute = local.toString(QStringLiteral("yyyy-MM-dd HHmm"));
    const QString second = local.toString(QStringLiteral("ss"));
    for (int number = 0;; ++number) {
        ItemName candidate = OtherVersionCandidate(name, minute, second, number);
        if (!taken(candidate))
            return candidate;
    }
}

ItemName KeepOtherVersion(const QString& dataFolder, const ItemName& name, qint64 modifiedNs,
                          QByteArrayView bytes) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(modifiedNs / (1000 * 1000));
    const ItemName kept = OtherVersionName(
        name, time, [&](const ItemName& other) { return ItemExists(dataFolder, other); });
    WriteItemBytes(dataFolder, kept, bytes);
    return kept;
}

std::optional<SyncConflictCopy> SyncConflictOf(QStringView fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^(.+)\\.sync-conflict-(\\d{8})-(\\d{6})-[0-9A-Z]{7}\\.[tT][xX][tT]$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const QString day = match.captured(2);
    const QString time = match.captured(3);
    // A day and a time of day that exist; the time need not exist here (an hour skipped where
    // the clocks are put forward), as the copy may come from another time zone.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyyMMdd"));
    const QTime clock = QTime::fromString(time, QStringLiteral("HHmmss"));
    const std::optional<QByteArray> item = cp932::EncodeStrict(match.capturedView(1));
    if (!date.isValid() || !clock.isValid() || !item || NameHasControlChar(*item) ||
        NameHasForbiddenChar(*item) || item->front() == ' ' || item->back() == ' ')
        return std::nullopt;
    const QDateTime stamp(date, clock);
    // The stamp's text as the name gives it: the same on every machine, whatever its time zone.
    return SyncConflictCopy{*item, stamp,
                            QStringLiteral("%1-%2-%3 %4")
                                .arg(QStringView(day).first(4), QStringView(day).sliced(4, 2),
                                     QStringView(day).sliced(6, 2), QStringView(time).first(4)),
                            time.sliced(4, 2)};
}

bool DeleteItemFile(const QString& dataFolder, const ItemName& name) {
    const std::optional<ItemLocation> location = LocateItem(dataFolder, name);
    if (!location || !location->exists)
        return true;
    // A read-only file stays, as the platform refuses to delete it; a folder, a link or anything
    // else in the item file's place is no item file, and stays too.
    if (fs::IsReadOnly(location->path))
        return false;
    // Durable: a power cut afterwards does not bring the item back.
    return fs::RemoveDurably(location->path);
}

bool RenameItemFile(const QString& dataFolder, const ItemName& oldName, const ItemName& newName) {
    const auto locations = LocateItems(dataFolder, {oldName, newName});
    const std::optional<ItemLocation>& from = locations[0];
    const std::optional<ItemLocation>& to = locations[1];
    if (!from || !to)
        return false;
    if (!from->exists)
        return true;
    if (!fs::StampOf(from->path).exists)
        return false;  // a folder, a link or anything else that is no item file
    // A file of the new name stops the rename, unless it is the old file itself (a new case).
    if (to->exists && to->path != from->path)
        return false;
    return fs::RenameDurably(
        from->path, QFileInfo(from->path).path() + QLatin1Char('/') + *FileNameOf(newName));
}

bool ItemNameFits(const ItemName& name) {
    const std::optional<QString> fileName = FileNameOf(name);
    return fileName && QFile::encodeName(*fileName).size() <= kMaxFileNameBytes;
}

void EnsureMemoFolder(const QString& dataFolder) {
    fs::MakeFolders(MemoFolderPath(dataFolder));
}

bool NameHasForbiddenChar(QByteArrayView name) {
    const auto isForbidden = [](char c) {
        return std::find(std::begin(ForbiddenNameChars), std::end(ForbiddenNameChars), c) !=
               std::end(ForbiddenNameChars);
    };
    const auto isTrailByte = [](uchar b) {
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (cp932::IsLeadByte(uchar(name[i])) && i + 1 < name.size() &&
            isTrailByte(uchar(name[i + 1]))) {
            ++i;  // the second byte of a double-byte character
            continue;
        }
        if (isForbidden(name[i]))
            return true;
    }
    return false;
}

bool NameHasControlChar(QByteArrayView name) {
    // No byte of a double-byte character is below 0x40, so every such byte is a character.
    return std::any_of(name.begin(), name.end(),
                       [](char b) { return IsControlCharacter(uchar(b)); });
}

QByteArray NormalizeLineBreaks(QByteArrayView bytes) {
    QByteArray result;
    result.reserve(bytes.size());
    const char* data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;  // the bytes since the last line break are copied in one piece
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        result.append(data + runStart, i - runStart).append("\r\n", 2);
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        runStart = i + 1;
    }
    result.append(data + runStart, n - runStart);
    return result;
}

}  // namespace storage

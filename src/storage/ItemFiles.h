#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QDateTime>

#include <functional>
#include <optional>

#include "storage/FileSystem.h"

// The memo folder and its item files.
//
// Every item is one file "<name>.txt" in the folder "Penmemo" beside the program file. An item
// name is a code page 932 byte string; on disk the file name is in the platform's own file-name
// encoding. Names compare without regard to letter case, as the file names they stand for do,
// so every operation finds an existing file whatever the case of its name on disk. Nothing is
// cached: each operation reads the folder itself.
namespace storage {

using ItemName = QByteArray;  // code page 932

// The bytes of an item file as the memo takes them: `text` is the content before the first
// zero byte, `tail` the rest from that zero byte on (empty when the file holds none). Line
// breaks are already made uniform (CR LF) in both.
struct ItemText {
    QByteArray text;
    QByteArray tail;
    bool operator==(const ItemText&) const = default;
};

// dataFolder is the folder of the program file, with or without a trailing separator.
QString MemoFolderPath(const QString& dataFolder);
QString ItemFilePath(const QString& dataFolder, const ItemName& name);

// True when the two names denote the same item (equal without regard to letter case).
bool SameItemName(const ItemName& a, const ItemName& b);

bool ItemExists(const QString& dataFolder, const ItemName& name);

// True when the item's file name (the name and ".txt", as the file system holds it) is short
// enough for the file system (255 bytes), so that the item can be created and saved.
bool ItemNameFits(const ItemName& name);
QList<ItemName> ListItemNames(const QString& dataFolder);
// ListItemNames as text, in the same order: each name as cp932::Decode gives it. Quicker than
// decoding the names one by one, for filling the item list with thousands of them.
// A conflict copy that a sync tool made of an item (see SyncConflictOf) is no item of its own
// name: it is left out (ForEachItemFile tells its file name).
QStringList ListItemNameTexts(const QString& dataFolder);
// Calls visit with each name of ListItemNameTexts, in the same order, each held only for the
// time of the call: a look at all names without a string made for each.
void ForEachItemNameText(const QString& dataFolder,
                         const std::function<void(QStringView text)>& visit);
// The text of the item name that ListItemNameTexts gives for a file of this name in the memo
// folder, or nothing when such a file is no item file (also when the name is a folder's).
std::optional<QString> ListedItemNameText(QStringView fileName);
// Calls visit with the name of each item file of the memo folder and the text of the item name
// it gives (as ForEachItemNameText), both held only for the time of the call. The file names of
// sync tools' conflict copies, which give no item, go into syncConflicts when that is given.
void ForEachItemFile(const QString& dataFolder,
                     const std::function<void(QStringView fileName, QStringView name)>& visit,
                     QStringList* syncConflicts = nullptr);
// An item with the size and time of change (milliseconds since the epoch) of its file.
struct ItemFileStamp {
    ItemName name;
    qint64 size = 0;
    qint64 modified = 0;
};
// The items of ListItemNames, in the same order, with their files' sizes and times of change.
QList<ItemFileStamp> ListItemStamps(const QString& dataFolder);
// The item's file as ListItemStamps gives it (its name as the folder spells it), or nothing when
// the item has no file or a folder in its place.
std::optional<ItemFileStamp> ItemStamp(const QString& dataFolder, const ItemName& name);
// The first default name ("メモ" and a number) whose item does not exist, asked for as ItemExists
// asks, from "メモ1" upwards. A caller that knows the items of some default names to exist (the
// numbers of the item list's default names) gives their numbers, and the asking begins at the
// first number not among them: quicker than asking about every item of a large folder. A known
// number whose item has gone meanwhile is not taken again.
ItemName NextDefaultItemName(const QString& dataFolder, const QList<qint64>& existing = {});
// The number n of the default name "メモ<n>" (n in decimal without leading zeros), or nothing.
std::optional<qint64> DefaultItemNumber(QStringView name);

// The most bytes an item file may hold for the memo to take its text: more than the memo shows
// in about a second.
inline constexpr qint64 kMaxItemFileBytes = qint64(16) * 1024 * 1024;

// Reads the item's file and makes its line breaks uniform.
// Throws StorageError "ﾌｧｲﾙ <path> は開けません" when the file cannot be opened, and
// "文字列の大きさが ﾒﾓ の制限を越えました" when the file is larger than kMaxItemFileBytes (known
// from its size, before anything is read) or its text grows beyond that as its line breaks become
// CR LF.
ItemText ReadItemText(const QString& dataFolder, const ItemName& name);

// Writes text + tail in one piece, atomically: the old file stays whole on any failure.
// Throws StorageError "ﾌｧｲﾙ <path> を作成できません" when the file cannot be created or is
// read-only, and "ｽﾄﾘｰﾑへの書き込みｴﾗｰ" when the write stops short.
void WriteItemText(const QString& dataFolder, const ItemName& name, const ItemText& content);

// What the memo's text of an item is based on: the item file as it was last read or written.
struct ItemFileRecord {
    fs::FileStamp stamp;  // a stamp of no file: the item had none
    QByteArray hash;      // HashOfItemBytes of the file's bytes
    // The file's time of change lay well before the record was taken: a change made within the
    // same tick of the file system's clock cannot hide behind an equal stamp. Until then the
    // bytes are compared whatever the stamp says.
    bool settled = false;
    bool operator==(const ItemFileRecord&) const = default;
};

// The hash that records an item file's bytes: BLAKE2b-256 of Qt's own, a cryptographic hash
// (no other bytes give the same by chance) that takes a quarter of SHA-256's time here.
QByteArray HashOfItemBytes(QByteArrayView bytes);
// The record of a file of the stamp and bytes, taken now.
ItemFileRecord RecordOf(const fs::FileStamp& stamp, QByteArrayView bytes);

// ReadItemText with the record of the file read; the same errors.
struct LoadedItemFile {
    ItemText text;
    ItemFileRecord record;
};
LoadedItemFile LoadItemFile(const QString& dataFolder, const ItemName& name);
// WriteItemText that gives the record of the file written; the same errors.
ItemFileRecord SaveItemFile(const QString& dataFolder, const ItemName& name,
                            const ItemText& content);

// The item's file now against a record: a look at its stamp first; its bytes are read and
// hashed only when the stamp differs or the record is not settled.
struct ItemFileCheck {
    enum class Result {
        Same,     // the bytes recorded (record: refreshed)
        Changed,  // other bytes, or a file where the record had none (record and bytes: the file's)
        Removed,  // no file where the record had one
        Unsettled,  // caught while another program writes it: it changed while it was read, or
                    // it is shorter than the record, changed within the last two seconds and
                    // not seen so before (truncated, its new bytes still to come). Look again
                    // after a while, giving record.stamp (the file as read) as seenUnsettled:
                    // a file that stayed the same between the two looks is taken as it is.
    };
    Result result = Result::Same;
    ItemFileRecord record;
    QByteArray bytes;
};
// A file that cannot be read counts as the same: what cannot be read cannot be kept either.
ItemFileCheck CheckItemFile(const QString& dataFolder, const ItemName& name,
                            const ItemFileRecord& base, const fs::FileStamp& seenUnsettled = {});

// SaveItemFile over an item file whose last record is base, made one step with its check:
// the file is replaced with fs::ReplaceFile, and what was in its place, when it is not base's
// bytes nor the bytes saved, is another program's version, which is kept as an item of its own
// (OtherVersionName with the time of that version, its file renamed, so that a program still
// writing into it finishes there). Where the file system has no exchange and the file changed
// since base, nothing is saved: moved is set, and the caller checks the file again first.
// The errors of WriteItemText.
struct SavedItemFile {
    ItemFileRecord record;
    std::optional<ItemName> keptOtherVersion;
    bool moved = false;
};
SavedItemFile SaveItemFileOver(const QString& dataFolder, const ItemName& name,
                               const ItemText& content, const ItemFileRecord& base,
                               fs::Replacement how = fs::Replacement::Exchange);

// The item text of a file's bytes, as ReadItemText makes it; throws its "too large" error.
ItemText ItemTextOfBytes(QByteArrayView bytes);

// The names under which another version of the item may be kept as an item of its own, in the
// order they are tried: the item's name followed by " (別の版 YYYY-MM-DD HHMM)" with the
// version's minute (number 0, e.g. "買い物 (別の版 2026-12-15 2236)"), then with its second as
// well (number 1, " (別の版 2026-12-15 223610)"), then with that and a number from 2 on
// (" (別の版 2026-12-15 223610+2)", +3, ...). So they sort in the item list as they were kept:
// by their time, and within one second by their number. The name is cut at a character so that
// the file name fits the file system. minute is "YYYY-MM-DD HHMM", second "SS".
ItemName OtherVersionCandidate(const ItemName& name, QStringView minute, QStringView second,
                               int number);
// The first of the candidates at the version's time (local time) that taken says is free.
ItemName OtherVersionName(const ItemName& name, const QDateTime& time,
                          const std::function<bool(const ItemName&)>& taken);
// Writes bytes, another version of the item changed at modifiedNs (nanoseconds since the
// epoch), as a new item of OtherVersionName; returns its name. Throws the errors of
// WriteItemText.
ItemName KeepOtherVersion(const QString& dataFolder, const ItemName& name, qint64 modifiedNs,
                          QByteArrayView bytes);

// A conflict copy as Syncthing names it: "<name>.sync-conflict-<yyyymmdd>-<hhmmss>-<id>.txt",
// the id seven capital letters or digits, for a name that an item can have. The minute
// ("YYYY-MM-DD HHMM") and second ("SS") are the name's own digits, the same on every machine
// that sees the copy, whatever its time zone.
struct SyncConflictCopy {
    ItemName item;
    QDateTime time;
    QString minute;
    QString second;
};
std::optional<SyncConflictCopy> SyncConflictOf(QStringView fileName);

// Deletes the item's file. True when no file of the item is left (also when there was none);
// false, leaving everything as it was, when the folder refuses: the file is read-only (the
// platform refuses to delete it), a folder is in its place, or the removal fails.
bool DeleteItemFile(const QString& dataFolder, const ItemName& name);
// Gives the item's file the new name. True when it is done, and when the item has no file (its
// next save makes one under the new name); false, leaving everything as it was, when the folder
// refuses: a file or folder of the new name is in the way (other than the old file itself under
// another letter case), a folder is in the old file's place, a name cannot be a file name, or
// the rename fails.
bool RenameItemFile(const QString& dataFolder, const ItemName& oldName, const ItemName& newName);
void EnsureMemoFolder(const QString& dataFolder);

// The twelve single-byte characters an item name may not hold: \ / . : , ; * ? " < > |
inline constexpr char ForbiddenNameChars[] = {'\\', '/', '.', ':', ',', ';',
                                              '*',  '?', '"', '<', '>', '|'};

// True when the name holds one of ForbiddenNameChars as a character of its own. The name is read
// character by character: a lead byte (0x81..0x9F, 0xE0..0xFC) followed by a byte that can
// follow it is one double-byte character, whose second byte never counts (ソ is 0x83 0x5C);
// every other byte, half-width katakana (0xA1..0xDF) included, is a character of its own.
bool NameHasForbiddenChar(QByteArrayView name);

// The control characters, which no item name holds: below 0x20, and DEL (0x7F). A hand-made file
// whose name holds one is no item file.
inline bool IsControlCharacter(char16_t c) {
    return c < 0x20 || c == 0x7F;
}
bool NameHasControlChar(QByteArrayView name);

// Makes the line breaks uniform: CR LF stays, every other CR and LF becomes CR LF.
QByteArray NormalizeLineBreaks(QByteArrayView bytes);

}  // namespace storage

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <optional>

#include "storage/ItemFiles.h"

// The recovery journal: the unsaved text of the memo, kept outside the memo folder so that a
// crash loses nothing typed. It never writes an item file; the program gives its text back to
// the memo at the next start.
//
// One journal per program folder, in the user's state folder ($XDG_STATE_HOME/penoka, by default
// ~/.local/state/penoka), named by a hash of the program folder's path. The file holds a header
// and records, each checked by a sum that also covers every record before it: first a base (the
// item's name, the memo's text when its editing began and the hash of the item file that text
// was based on), then the memo's edits in the order
// they were made, and the item's new name when it was renamed. The edits are changes of the
// memo's document, in its characters (storage/MemoDocument.h). Once the edits outgrow the base, a
// new journal is written whose base is the text they make.
namespace storage::journal {

// The item's name and the memo's text, and the hash (HashOfItemBytes) of the item file that the
// text was based on: empty when the item had no file, or the journal was written by a version
// that kept none.
struct Entry {
    ItemName name;
    ItemText content;
    QByteArray fileHash = {};
    bool operator==(const Entry&) const = default;
};

// One change of the document: from position on, removed characters gave way to inserted; the
// document then held lengthAfter characters (its last block end included).
struct Edit {
    qint64 position = 0;
    qint64 removed = 0;
    QString inserted;
    qint64 lengthAfter = 0;
    bool operator==(const Edit&) const = default;
};

// The folder of the journals: $XDG_STATE_HOME/penoka, or ~/.local/state/penoka when the variable
// is unset, empty or not an absolute path.
QString StateFolder();

// The journal of the program folder (with or without a trailing separator).
QString JournalPath(const QString& dataFolder);

// True when the name can be an item of the memo folder: not empty, none of the forbidden
// characters and no "/" at all (so nothing outside the folder or below it), no zero byte, an
// exact Unicode form.
bool IsValidItemName(const ItemName& name);

// True when an item of the name can be saved: a valid item name that a typed name could be (no
// control character, no blank at either end) and whose file name fits the file system.
bool IsSavableItemName(const ItemName& name);

// A journal of a base alone, and back. Parse gives false for anything that is no whole journal:
// a wrong header, a record whose sum does not hold, an edit that does not fit the text, bytes
// left over.
QByteArray Serialize(const Entry& entry);
bool Parse(QByteArrayView bytes, Entry* entry);

// What a journal's bytes give: the entry after every whole record that fits, the document's
// characters it ends with, and whether that was all of it (false when a damaged tail was cut).
// Nothing when not even the base can be read.
struct Contents {
    Entry entry;
    QString characters;
    bool whole = true;
};
std::optional<Contents> Read(QByteArrayView bytes);

// Writes a journal of a base alone atomically (temporary file, flush, sync, rename, folder sync),
// making the folder as needed. Throws StorageError "ﾌｧｲﾙ <path> を作成できません" or
// "ｽﾄﾘｰﾑへの書き込みｴﾗｰ".
void Write(const QString& path, const Entry& entry);

// Removes the journal; reports nothing (a journal that is not there is removed).
void Remove(const QString& path);

// Keeps a journal up to date: a base written whole, then each record appended. Every call may
// throw the StorageErrors of Write; after one, nothing more is appended until the next start.
class Writer {
public:
    explicit Writer(QString path);

    // A new journal in place of any older one, from the item's text (code page 932) or from the
    // document's characters, based on the item file of the hash (empty: none).
    void start(const ItemName& name, const ItemText& base, const QByteArray& fileHash = {});
    void start(const ItemName& name, const QString& characters, const QByteArray& tail,
               const QByteArray& fileHash = {});
    bool started() const { return file_.isOpen(); }

    void append(const Edit& edit);
    void rename(const ItemName& name);
    // The records appended so far reach the disk; when they cannot, the journal is closed and
    // the error thrown as for a short write.
    void sync();
    // Once the records outgrow the base (and a floor), a new journal whose base is their text.
    void compactWhenDue();
    // Closes and removes the journal.
    void remove();

    qint64 baseBytes() const { return baseBytes_; }
    qint64 recordBytes() const { return recordBytes_; }

private:
    void startWith(char kind, const QByteArray& payload);
    void appendRecord(char kind, const QByteArray& payload);

    QString path_;
    QFile file_;
    QByteArray sum_;
    qint64 baseBytes_ = 0;
    qint64 recordBytes_ = 0;
};

// What the start finds.
enum class Found {
    None,      // no journal
    Valid,     // a whole journal of an item that can be saved: entry is set
    Cut,       // a journal whose damaged tail was cut: entry is what the whole records give; the
               // journal as found is kept aside as <path>.bad, a journal of the entry in its place
    Unusable,  // a journal of an item that cannot be saved: kept aside as <path>.bad
    Damaged,   // no readable journal: kept aside as <path>.bad
    TooLarge,  // a journal larger than one of a full memo can be (not read at all), or whose
               // text is more than an item file may hold (kMaxItemFileBytes), which would be
               // saved into an item that cannot be opened: kept aside as <path>.bad
};
// (Each <path>.bad replaces an older one.)

// The most bytes a journal of a memo whose text an item file can hold may take: a base of the
// document's characters (two bytes each, as many as the item file's bytes at most), the edits
// that may outgrow it before a new base is written, and the last edit; any larger journal is
// not read.
inline constexpr qint64 kMaxJournalBytes = 6 * kMaxItemFileBytes + 1024 * 1024;

// Reads the journal at path and deals with it as Found describes.
Found Take(const QString& path, Entry* entry);

}  // namespace storage::journal

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "storage/ItemFiles.h"

// The recovery journal: the whole unsaved text of the memo, kept outside the memo folder so that
// a crash loses nothing typed. It never writes an item file; the program gives its text back to
// the memo at the next start.
//
// One journal per program folder, in the user's state folder ($XDG_STATE_HOME/penoka, by default
// ~/.local/state/penoka), named by a hash of the program folder's path. The file holds a fixed
// header, the item name, the text and the bytes kept from a zero byte on (the item file's own
// bytes, code page 932) and a SHA-256 check sum over everything before it.
namespace storage::journal {

struct Entry {
    ItemName name;
    ItemText content;
    bool operator==(const Entry&) const = default;
};

// The folder of the journals: $XDG_STATE_HOME/penoka, or ~/.local/state/penoka when the variable
// is unset, empty or not an absolute path.
QString StateFolder();

// The journal of the program folder (with or without a trailing separator).
QString JournalPath(const QString& dataFolder);

// The journal's bytes, and back. Parse gives false for anything that is no whole journal: a
// wrong header, lengths that do not fit, bytes left over or a check sum that does not hold.
QByteArray Serialize(const Entry& entry);
bool Parse(QByteArrayView bytes, Entry* entry);

// True when the name can be an item of the memo folder: not empty, none of the forbidden
// characters and no "/" at all (so nothing outside the folder or below it), no zero byte, an
// exact Unicode form.
bool IsValidItemName(const ItemName& name);

// Writes the journal atomically (temporary file, flush, sync, rename, folder sync), making the
// folder as needed. Throws StorageError "ﾌｧｲﾙ <path> を作成できません" or "ｽﾄﾘｰﾑへの書き込みｴﾗｰ".
void Write(const QString& path, const Entry& entry);

// Removes the journal; reports nothing (a journal that is not there is removed).
void Remove(const QString& path);

// What the start finds.
enum class Found {
    None,     // no journal
    Valid,    // a whole journal for a valid item name: entry is set
    BadName,  // a whole journal for a name that is no valid item name: removed
    Damaged,  // no whole journal: renamed to <path>.bad (replacing an older one)
};

// Reads the journal at path and deals with the invalid ones as Found describes.
Found Take(const QString& path, Entry* entry);

}  // namespace storage::journal

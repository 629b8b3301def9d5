#pragma once

#include <QHash>
#include <QString>

#include <optional>

#include "storage/ItemFiles.h"

// Sync tools' conflict copies in the memo folder, made items of their own.
namespace storage {

// The names of the memo folder's entries, read once: for a batch of conflict copies (thousands
// of one item among them) that each need a free name, one look through the folder in place of
// one for every name asked about. Names compare without regard to letter case, as item names do.
class FolderNames {
public:
    explicit FolderNames(const QString& dataFolder);

    // The entry that has the item's file name (as the folder spells it), or an empty string.
    QString entryOf(const ItemName& name) const;
    // An entry of this file name came.
    void add(const QString& fileName);
    // Where the search for a free numbered name of the other versions of one item at one second
    // (numbers from 2 on) goes on: each number is tried once, however many copies ask.
    int& nextNumber(const ItemName& secondName);

private:
    QHash<QString, QString> entries_;  // case-folded file name -> the folder's own spelling
    QHash<QString, int> numbers_;
};

// Makes the conflict copy of that file name in the memo folder an item of its own and returns
// the item's name: the copy is renamed to the first of OtherVersionCandidate's names for its
// item, at the minute and second its own name gives, that no entry of names has (names takes the
// new entry). As long as that name is free it depends on the copy's name alone, so that machines
// sharing the folder that each see the copy reach the same item. A candidate whose file holds
// the copy's very bytes (the same copy, made an item on another machine and synced here) is the
// item already: the copy is removed. An item is never replaced, also when it came after names
// was read.
//
// Nothing when the file name is no conflict copy, or the file is gone, is no regular file (a
// symbolic link is never made an item) or cannot be renamed. The folder is not synced: after a
// batch, fs::SyncFolder on the memo folder makes the new names durable.
std::optional<ItemName> TakeSyncConflict(const QString& dataFolder, const QString& fileName,
                                         FolderNames& names);

}  // namespace storage

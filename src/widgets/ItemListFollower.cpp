/*
 * Carries changes in a watched folder over to the entries of an ItemList. startAndList() fills two
 * sorted hash vectors, one hash per file and one per item name that file gives, and returns the
 * names without touching the list. After that, follow() brings both vectors in line with the
 * folder for the files of a batch, and match() makes the list hold each touched name as often as
 * its hash stands in names_. Names from checkLater() wait in checks_ until follow() or catchUp()
 * takes them. An overflow or a large batch goes through relist(), which rebuilds vectors and
 * entries together.
 */
#include "widgets/ItemListFollower.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <algorithm>

#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"
#include "widgets/ItemList.h"

namespace {

// The most entries a batch changes one by one.
constexpr qsizetype kMostSingleChanges = 512;

}  // namespace

ItemListFollower::ItemListFollower(ItemList& list, QObject* parent)
    : QObject(parent), list_(list), seed_(size_t(QRandomGenerator::system()->generate64())) {
    connect(&watcher_, &platform::FolderWatcher::changed, this, &ItemListFollower::follow);
}

ItemListFollower::~ItemListFollower() = default;

QStringList ItemListFollower::startAndList(const QString& dataFolder, QStringList* syncConflicts) {
    dataFolder_ = dataFolder;
    memoFolder_ = storage::MemoFolderPath(dataFolder);
    // Watched before the listing: a change made meanwhile is reported, and checked against the
    // folder as it is then.
    following_ = watcher_.start(memoFolder_);
    QStringList names = listAnew(syncConflicts);
    // Without a watch the hashes would go stale, so they are dropped; the names are still
    // returned.
    if (!following_) {
        files_ = {};
        names_ = {};
    }
    return names;
}

void ItemListFollower::checkLater(const QStringList& names) {
    if (!following_)
        return;
    checks_.append(names);
    // One posted timer serves all calls made before it fires; their names simply gather in
    // checks_.
    if (checkPosted_)
        return;
    checkPosted_ = true;
    QTimer::singleShot(0, this, [this] { catchUp(); });
}

void ItemListFollower::catchUp() {
    checkPosted_ = false;
    if (!following_)
        return;
    // When this hands over a batch, follow() runs the waiting checks itself and empties checks_,
    // so the loop below finds nothing left.
    watcher_.flush();
    // No change was waiting: the checks alone.
    for (const QString& name : std::exchange(checks_, {}))
        match(name, Removal::Kept);
}

void ItemListFollower::checkNow(const QStringList& names) {
    if (!following_)
        return;
    watcher_.flush();
    for (const QString& name : names)
        match(name);
}

void ItemListFollower::follow(const QList<platform::FolderChange>& batch) {
    using Kind = platform::FolderChange::Kind;
    Followed followed;
    if (std::any_of(batch.cbegin(), batch.cend(),
                    [](const platform::FolderChange& c) { return c.kind == Kind::Overflow; })) {
        // The new listing covers every name, so waiting checks are dropped, and files and names
        // stay empty in what is emitted.
        relist(&followed.unlistedFiles);
        checks_.clear();
        followed.relisted = true;
        // The local variable hides the signal of the same name, hence this->.
        emit this->followed(followed);
        return;
    }
    QSet<QString> appeared;
    QSet<QString> seen;
    for (const platform::FolderChange& change : batch) {
        // Both ends of a rename are looked at: the old name is then found gone, the new one found
        // present.
        for (const QString& file : {change.name, change.newName}) {
            if (!file.isEmpty() && !seen.contains(file)) {
                seen.insert(file);
                followed.files.append(file);
            }
        }
        if (change.kind == Kind::Created)
            appeared.insert(change.name);
        else if (change.kind == Kind::Renamed)
            appeared.insert(change.newName);
    }
    // Each file is taken as the folder holds it now, whatever happened to it on the way.
    QSet<QString> named;
    for (const QString& file : std::as_const(followed.files)) {
        const bool exists =
            storage::fs::HasEntry(memoFolder_, file, storage::fs::EntryKind::RegularFile);
        const std::optional<QString> name = storage::ListedItemNameText(file);
        if (!name) {
            if (exists && appeared.contains(file))
                followed.unlistedFiles.append(file);
            continue;
        }
        const quint64 fileHash = hashOf(file);
        const bool known = holds(files_, fileHash);
        // files_ decides whether names_ changes, so names_ keeps one hash per known file. A file
        // created and deleted within one batch is neither present nor known and changes nothing.
        if (exists && !known) {
            insert(files_, fileHash);
            insert(names_, hashOf(*name));
        } else if (!exists && known) {
            erase(files_, fileHash);
            erase(names_, hashOf(*name));
        }
        if (!named.contains(*name)) {
            named.insert(*name);
            followed.names.append(*name);
        }
    }
    // Entries come and go one at a time, each costing about a move of all entries after it; for
    // many at once (a folder copied in) listing the folder anew is quicker.
    if (followed.names.size() + checks_.size() > kMostSingleChanges) {
        // relisted stays false here, because files and names already tell the whole batch.
        relist();
    } else {
        for (const QString& name : std::as_const(followed.names))
            match(name);
        for (const QString& name : std::as_const(checks_))
            match(name, Removal::Kept);
    }
    checks_.clear();
    emit this->followed(followed);
}

QStringList ItemListFollower::listAnew(QStringList* syncConflicts) {
    QStringList names;
    files_.clear();
    names_.clear();
    storage::ForEachItemFile(
        dataFolder_,
        [&](QStringView file, QStringView name) {
            files_.push_back(hashOf(file));
            names_.push_back(hashOf(name));
            names.append(name.toString());
        },
        syncConflicts);
    // Sorted once after filling, as the binary searches need; the two vectors are sorted
    // separately, so equal positions do not belong together.
    std::sort(files_.begin(), files_.end());
    std::sort(names_.begin(), names_.end());
    files_.shrink_to_fit();
    names_.shrink_to_fit();
    return names;
}

void ItemListFollower::relist(QStringList* syncConflicts) {
    const QString shown = list_.shownText();
    const int selected = list_.selectedEntry();
    const QString selectedName = selected >= 0 ? list_.itemText(selected) : QString();
    list_.setEntries(listAnew(syncConflicts));
    // The entry the user had selected stays selected when it is still there.
    if (selected >= 0) {
        const int again = list_.findExactEntry(selectedName);
        if (again >= 0)
            list_.selectEntry(again);
    }
    // Comes last because selectEntry() puts the entry's name into the shown text.
    list_.setShownText(shown);
}

// Two files giving the same name put its hash into names_ twice, so wanted is 2 and a single entry
// gains a second. When one file goes, wanted is 1 and one entry is removed, unless removal is
// Kept.
void ItemListFollower::match(const QString& name, Removal removal) {
    const quint64 hash = hashOf(name);
    const auto [first, last] = std::equal_range(names_.cbegin(), names_.cend(), hash);
    const int wanted = int(last - first);
    int held = list_.countEntries(name);
    for (; held < wanted; ++held)
        list_.addEntry(name);
    for (; held > wanted && removal == Removal::Done; --held)
        list_.removeEntryNamed(name);
}

quint64 ItemListFollower::hashOf(QStringView text) const {
    if constexpr (sizeof(size_t) >= sizeof(quint64))
        return qHash(text, seed_);
    else
        return quint64(qHash(text, seed_)) << 32 | qHash(text, ~seed_);
}

bool ItemListFollower::holds(const std::vector<quint64>& sorted, quint64 hash) {
    return std::binary_search(sorted.cbegin(), sorted.cend(), hash);
}

void ItemListFollower::insert(std::vector<quint64>& sorted, quint64 hash) {
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), hash), hash);
}

// Removes a single occurrence, so a name that another file still gives stays counted.
void ItemListFollower::erase(std::vector<quint64>& sorted, quint64 hash) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), hash);
    if (at != sorted.end() && *at == hash)
        sorted.erase(at);
}

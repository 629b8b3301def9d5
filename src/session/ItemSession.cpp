#include "session/ItemSession.h"

#include <QDir>
#include <QList>

#include <algorithm>
#include <optional>

#include "storage/Cp932.h"
#include "storage/StorageError.h"

namespace {

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

ItemSession::ItemSession(QString dataFolder, MemoText& memo, ItemEntries& list,
                         ItemJournal* journal)
    : dataFolder_(WithSeparator(std::move(dataFolder))),
      memo_(memo),
      list_(list),
      journal_(journal) {}

QByteArray ItemSession::shownItemName() const {
    return cp932::Encode(list_.shownText());
}

void ItemSession::setShownItemName(const QByteArray& name) {
    list_.setShownText(cp932::Decode(name));
}

// --- The memo side of the item files ---------------------------------------------------------

void ItemSession::loadItemText(const QByteArray& name) {
    storage::LoadedItemFile loaded = storage::LoadItemFile(dataFolder_, name);
    memo_.setItemText(loaded.text);
    base_ = std::move(loaded.record);
    // The memo now equals the file, also when the text read is the one it showed already.
    markSaved();
}

void ItemSession::saveItemText(const QByteArray& name) {
    // The check of the file and its replacement are one step: another program's version that
    // lands after the last check is kept as an item of its own. Where the file system cannot
    // make them one step and the file changed since the check, it is checked again first.
    constexpr int kMostChecks = 8;
    for (int check = 0;; ++check) {
        storage::SavedItemFile saved =
            storage::SaveItemFileOver(dataFolder_, name, memo_.itemText(), base_, replacement_);
        if (saved.moved) {
            if (check == kMostChecks)
                throw storage::StorageError(
                    QStringLiteral("ﾌｧｲﾙ %1 を作成できません")
                        .arg(QDir::toNativeSeparators(storage::ItemFilePath(dataFolder_, name))));
            compareWithFile();
            continue;
        }
        base_ = std::move(saved.record);
        markSaved();
        if (fileListener_)
            fileListener_->itemWritten(name);
        if (saved.keptOtherVersion)
            announceOtherVersion(*saved.keptOtherVersion);
        return;
    }
}

// --- Changes that other programs make ------------------------------------------------------------

ItemSession::FileChange ItemSession::compareWithFile() {
    using Result = storage::ItemFileCheck::Result;
    if (currentItem_.isEmpty())
        return FileChange::None;
    storage::ItemFileCheck check =
        storage::CheckItemFile(dataFolder_, currentItem_, base_, seenUnsettled_);
    seenUnsettled_ = {};
    switch (check.result) {
        case Result::Same:
            base_ = std::move(check.record);
            return FileChange::None;
        case Result::Removed:
            base_ = {};
            return FileChange::Removed;
        case Result::Unsettled:
            seenUnsettled_ = check.record.stamp;
            return FileChange::Unsettled;
        case Result::Changed:
            break;
    }
    if (!memo_.isModified()) {
        memo_.reloadItemText(storage::ItemTextOfBytes(check.bytes));
        memo_.setModified(false);
        base_ = std::move(check.record);
        return FileChange::Reloaded;
    }
    keepOtherVersion(check.record.stamp.modifiedNs, check.bytes);
    // The file still holds the other version, which is kept now: the memo's text goes over it.
    base_ = std::move(check.record);
    return FileChange::KeptOtherVersion;
}

void ItemSession::keepOtherVersion(qint64 modifiedNs, const QByteArray& bytes) {
    announceOtherVersion(storage::KeepOtherVersion(dataFolder_, currentItem_, modifiedNs, bytes));
}

void ItemSession::announceOtherVersion(const storage::ItemName& kept) {
    const QString entry = cp932::Decode(kept);
    if (list_.findEntry(entry) < 0) {
        list_.addEntry(entry);
        keptEntry_ = entry;
    }
    if (otherVersionKept_)
        otherVersionKept_(kept);
}

ItemSession::FileChange ItemSession::checkCurrentItemFile() {
    const FileChange change = compareWithFile();
    if (change == FileChange::KeptOtherVersion)
        saveItemText(currentItem_);
    if (change == FileChange::Removed && shownItemRemoved_)
        shownItemRemoved_(currentItem_, memo_.isModified());
    return change;
}

void ItemSession::markSaved() {
    // The memo's own mark, not the document's undo state: undoing back to the text last loaded
    // after a save makes the memo differ from the file again.
    memo_.setModified(false);
    if (journal_)
        journal_->discard();
}

// --- Start-up ----------------------------------------------------------------------------------

void ItemSession::startWith(const QByteArray& name) {
    currentItem_ = name;
    loadItemText(currentItem_);
    setShownItemName(currentItem_);
}

void ItemSession::startFirstRun(const QByteArray& name) {
    storage::EnsureMemoFolder(dataFolder_);
    setShownItemName(name);
    currentItem_ = shownItemName();
    saveItemText(currentItem_);
}

void ItemSession::adoptUnsavedText(const QByteArray& name, const storage::ItemText& content,
                                   const QByteArray& fileHash) {
    currentItem_ = name;
    // The file as it is now, against no record: any file there counts as changed.
    storage::ItemFileCheck check = storage::CheckItemFile(dataFolder_, name, {});
    base_ = std::move(check.record);
    // A file other than the one the text was based on is kept first. Without a hash (a journal
    // of an older version, or one begun after the file had been removed) the text was based on
    // no file there now: only a file of the very bytes the text would be saved as needs no
    // keeping.
    const bool other =
        fileHash.isEmpty() ? check.bytes != content.text + content.tail : base_.hash != fileHash;
    if (check.result == storage::ItemFileCheck::Result::Changed && other)
        keepOtherVersion(base_.stamp.modifiedNs, check.bytes);
    memo_.setItemText(content);
    memo_.setModified(true);
    setShownItemName(currentItem_);
    if (list_.findEntry(list_.shownText()) < 0)
        list_.addEntry(list_.shownText());
}

// --- Saving and switching ----------------------------------------------------------------------

void ItemSession::saveModifiedMemo() {
    if (!memo_.isModified())
        return;
    compareWithFile();
    saveItemText(currentItem_);
}

void ItemSession::openItem(const QByteArray& name) {
    const QByteArray shown = currentItem_;
    const storage::ItemFileRecord shownBase = base_;
    currentItem_ = name;
    try {
        loadItemText(currentItem_);
    } catch (const storage::StorageError&) {
        currentItem_ = shown;
        base_ = shownBase;
        setShownItemName(shown);
        throw;
    }
}

void ItemSession::switchToShownItem() {
    saveModifiedMemo();
    openItem(shownItemName());
}

void ItemSession::stepItem(int direction) {
    // Nothing can be selected in an empty list (after a failed start-up): no item to step to.
    if (list_.count() == 0)
        return;
    const int selected = list_.selectedEntry();
    const int last = list_.count() - 1;
    int next = direction > 0 ? std::min(selected + 1, last) : std::max(selected - 1, 0);
    keptEntry_.clear();
    saveModifiedMemo();
    // Another version kept by the save has an entry now; the step goes to the entry the user saw
    // there before.
    if (!keptEntry_.isEmpty()) {
        const int kept = list_.findEntry(keptEntry_);
        if (kept >= 0 && kept <= next)
            ++next;
    }
    list_.selectEntry(next);
    openItem(shownItemName());
}

// --- Adding, renaming, deleting ------------------------------------------------------------------

void ItemSession::addNextDefaultItem(const storage::ItemText& content) {
    // Saved also when unmodified, but never over another program's change, and an item that
    // another program removed stays removed unless the memo has text typed since.
    compareWithFile();
    if (base_.stamp.exists || memo_.isModified())
        saveItemText(currentItem_);
    // The list holds the folder's items: the first number it has no entry for is where the
    // search of the folder begins.
    QList<qint64> listed;
    list_.forEachEntry([&](QStringView entry) {
        if (const std::optional<qint64> number = storage::DefaultItemNumber(entry))
            listed.append(*number);
    });
    const QByteArray name = storage::NextDefaultItemName(dataFolder_, listed);
    setShownItemName(name);
    currentItem_ = name;
    base_ = {};  // a new item: no file of it was read
    list_.addEntry(cp932::Decode(name));
    if (content == storage::ItemText{}) {
        memo_.clearText();
        saveItemText(name);  // creates the new item's file, empty
        return;
    }
    memo_.setItemText(content);
    try {
        saveItemText(name);  // creates the new item's file with its text
    } catch (...) {
        memo_.setModified(true);
        throw;
    }
}

void ItemSession::addItem(const QByteArray& name) {
    currentItem_ = name;
    base_ = {};  // a new item: no file of it was read
    setShownItemName(name);
    memo_.clearText();
    saveItemText(name);  // creates the new item's file, empty
    list_.addEntry(cp932::Decode(name));
}

void ItemSession::renameCurrentItem(const QByteArray& name) {
    if (!storage::RenameItemFile(dataFolder_, currentItem_, name))
        throw storage::StorageError(
            QStringLiteral("ﾌｧｲﾙ %1 の名前を変更できません")
                .arg(QDir::toNativeSeparators(storage::ItemFilePath(dataFolder_, currentItem_))));
    const QString from = cp932::Decode(currentItem_);
    if (fileListener_)
        fileListener_->itemRenamed(currentItem_, name);
    currentItem_ = name;
    setShownItemName(name);
    list_.entryRenamed(from, cp932::Decode(name));
    if (journal_)
        journal_->itemRenamed();
}

ItemSession::Deletion ItemSession::deleteCurrentItem() {
    const int removed = list_.findEntry(list_.shownText());
    if (removed < 0)
        return Deletion::NotListed;
    if (list_.count() == 1)
        return Deletion::LastItem;
    // No confirmation: the item's text in the memo is dropped without being saved.
    if (!storage::DeleteItemFile(dataFolder_, currentItem_))
        throw storage::StorageError(
            QStringLiteral("ﾌｧｲﾙ %1 を削除できません")
                .arg(QDir::toNativeSeparators(storage::ItemFilePath(dataFolder_, currentItem_))));
    if (fileListener_)
        fileListener_->itemDeleted(currentItem_);
    const int countBefore = list_.count();
    list_.removeEntry(removed);
    list_.selectEntry(removed == countBefore - 1 ? 0 : removed);
    openItem(shownItemName());
    return Deletion::Deleted;
}

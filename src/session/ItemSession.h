#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

#include "session/MemoText.h"
#include "storage/ItemFiles.h"

// The item list as the item session sees it: sorted entries, one of them perhaps selected, and
// the shown text, which names the item the user chose (it need not be an entry). The main window
// implements it over its list; the session's tests use a plain one.
class ItemEntries {
public:
    virtual ~ItemEntries() = default;

    virtual QString shownText() const = 0;
    virtual void setShownText(const QString& text) = 0;
    virtual int count() const = 0;
    // The selected entry, or -1; selecting an entry puts its text into the shown text.
    virtual int selectedEntry() const = 0;
    virtual void selectEntry(int index) = 0;
    // The first entry that names the same item as name (letter case ignored), or -1.
    virtual int findEntry(const QString& name) const = 0;
    // Adds an entry at its sorted place; removes one. Neither changes the shown text.
    virtual void addEntry(const QString& name) = 0;
    virtual void removeEntry(int index) = 0;
    virtual void forEachEntry(const std::function<void(QStringView entry)>& visit) const = 0;
    // The item named from was renamed to: the entries follow the folder.
    virtual void entryRenamed(const QString& from, const QString& to) = 0;
};

// The recovery journal as the item session hands off to it: told when the memo's text needs no
// keeping any more, and when the item it belongs to got another name.
class ItemJournal {
public:
    virtual ~ItemJournal() = default;

    // The memo equals the current item's file (saved or loaded): the journal goes.
    virtual void discard() = 0;
    // The current item has a new name: unsaved text is kept under it from now on.
    virtual void itemRenamed() = 0;
};

// Whoever keeps something of the item files (the search index), told after the session wrote,
// deleted or renamed one.
class ItemFileListener {
public:
    virtual ~ItemFileListener() = default;

    virtual void itemWritten(const storage::ItemName& name) = 0;
    virtual void itemDeleted(const storage::ItemName& name) = 0;
    virtual void itemRenamed(const storage::ItemName& from, const storage::ItemName& to) = 0;
};

// The items of one data folder and the one the memo shows: the rules of switching, stepping,
// adding, renaming, deleting and saving.
//
// Every operation that touches a file throws storage::StorageError, which the caller shows; the
// steps before the failing one stay done. The memo's modified mark is the session's record of
// what was saved: it is set by the memo's edits and cleared here after every save and load, and
// the journal is discarded exactly then.
class ItemSession {
public:
    // dataFolder is the folder of the memo folder and settings file, with or without separator;
    // journal may be null.
    ItemSession(QString dataFolder, MemoText& memo, ItemEntries& list, ItemJournal* journal);

    // The journal told from now on; none at first when the start is to look at an earlier run's
    // journal before any load or save drops it.
    void setJournal(ItemJournal* journal) { journal_ = journal; }
    // The listener told of the session's changes to item files from now on; none when null.
    void setFileListener(ItemFileListener* listener) { fileListener_ = listener; }

    // The folder, with separator.
    QString dataFolder() const { return dataFolder_; }
    // The item whose text the memo shows (code page 932).
    QByteArray currentItem() const { return currentItem_; }

    // The list's shown text as an item name (code page 932), and the other way round.
    QByteArray shownItemName() const;
    void setShownItemName(const QByteArray& name);

    // Start-up with the memo folder in place: name becomes the current item, its text is loaded
    // and the list shows it.
    void startWith(const QByteArray& name);
    // The first start: the memo folder is made and the memo's text (the welcome text) is saved as
    // the item name, which the list shows.
    void startFirstRun(const QByteArray& name);
    // Text a journal kept from an earlier run: name becomes the current item, the memo shows
    // content marked modified, and the list shows the name and has an entry for it. fileHash is
    // the hash of the item file the text was based on (empty when not known): when the file
    // holds other bytes now (another machine's change, synced while this one was off), that
    // version is first kept as an item of its own (see checkCurrentItemFile). Without a hash,
    // any file there that does not hold content's very bytes is kept so.
    void adoptUnsavedText(const QByteArray& name, const storage::ItemText& content,
                          const QByteArray& fileHash = {});

    // Called with the name of an item that another version of the current item was kept under,
    // once its file is written and its entry is in the list.
    using OtherVersionKept = std::function<void(const storage::ItemName& kept)>;
    void setOtherVersionKept(OtherVersionKept kept) { otherVersionKept_ = std::move(kept); }

    // Called by checkCurrentItemFile with the current item when another program removed its
    // file: the memo keeps the text (modified, when typed into), which a save makes the item's
    // file again.
    using ShownItemRemoved = std::function<void(const storage::ItemName& item, bool modified)>;
    void setShownItemRemoved(ShownItemRemoved removed) { shownItemRemoved_ = std::move(removed); }

    // What checkCurrentItemFile found and did.
    enum class FileChange {
        None,              // the file holds what the memo's text is based on
        Reloaded,          // another program's text replaced an unmodified memo's
        KeptOtherVersion,  // the memo was modified: the other text was kept as an item of its
                           // own, then the memo saved under the current item
        Removed,           // the file is gone; the memo keeps its text and its mark
        Unsettled,  // another program is writing the file: nothing was done; ask again after a
                    // while (storage::ItemFileCheck::Result::Unsettled)
    };
    // Compares the current item's file with what the memo's text was last loaded from or saved
    // to (its stamp first, its bytes only when needed). Another program's change is never lost:
    // an unmodified memo shows the new text, a modified memo keeps it as an item of the name
    // storage::OtherVersionName gives (with the other version's time) before its own text is
    // saved. A removed file is left removed and told of (setShownItemRemoved) once: only typed
    // text saves it again. Every save of the memo over the current item runs this comparison
    // first. Throws the errors of reading, keeping and saving; when the other version cannot be
    // kept, nothing is saved over it.
    FileChange checkCurrentItemFile();
    // How a save replaces the item's file: by an exchange where the file system has one, unless
    // tests choose the check right before the rename.
    void setReplacement(storage::fs::Replacement how) { replacement_ = how; }
    // The hash of the current item's file as last loaded or saved; empty when it has none.
    QByteArray baseFileHash() const { return base_.hash; }

    // Saves the memo's text under the current item when it is marked modified; the memo is then
    // unmarked and the journal discarded.
    void saveModifiedMemo();
    // Makes name the current item and loads its text; the memo is then unmarked, also when the
    // text loaded is the one it showed already. When the load
    // fails, the current item and the list's shown text go back to the item whose text the memo
    // still shows, so that no later save writes that text over the chosen item's file; then the
    // error is thrown on.
    void openItem(const QByteArray& name);

    // The user chose the list's shown text: the memo is saved when modified, then that item
    // opened.
    void switchToShownItem();
    // Selects the next (+1) or previous (-1) entry, staying at the ends, after saving a modified
    // memo, and opens it. An empty list has nothing to step to.
    void stepItem(int direction);

    // Saves the memo (also when unmarked, unless its item's file was removed by another program),
    // then makes a new item under the first default name
    // that no item has ("メモ" and a number): its file is made holding content (empty unless
    // given), the list shows it and has an entry for it. When the new file cannot be written,
    // the memo keeps content marked modified, so a later save writes it.
    void addNextDefaultItem(const storage::ItemText& content = {});
    // Makes name, an accepted new name, the current item: the list shows it, the memo is
    // emptied, the item's file is made empty, and the list takes it as an entry, in this order.
    void addItem(const QByteArray& name);
    // Gives the current item's file the accepted new name, which becomes the current item and
    // the list's shown name; the entries follow the folder. The memo is not saved: its newer text
    // goes under the new name at the next save. When the folder refuses the rename, nothing
    // changes and the error is thrown.
    void renameCurrentItem(const QByteArray& name);

    enum class Deletion { Deleted, NotListed, LastItem };
    // Deletes the current item's file without saving the memo, removes its entry and opens the
    // entry now at its place (the first one after the last). Nothing happens when the shown item
    // has no entry or is the only one (the caller warns). When the folder refuses the deletion,
    // nothing changes and the error is thrown; a failed load of the next item rolls back as
    // openItem does and is thrown on.
    Deletion deleteCurrentItem();

private:
    void loadItemText(const QByteArray& name);
    // Writes the memo's text as the current item's file, which is name.
    void saveItemText(const QByteArray& name);
    // checkCurrentItemFile's comparison and what it does before a save: an unmodified memo
    // reloaded, another version kept beside a modified one.
    FileChange compareWithFile();
    // Keeps bytes, another version of the current item changed at modifiedNs, as an item of its
    // own with its list entry, and tells of it.
    void keepOtherVersion(qint64 modifiedNs, const QByteArray& bytes);
    // Another version of the current item was kept as the item kept: its list entry, and the
    // listener and the callback told.
    void announceOtherVersion(const storage::ItemName& kept);
    // The memo equals the current item's file: unmarked, and the journal discarded.
    void markSaved();

    QString dataFolder_;
    MemoText& memo_;
    ItemEntries& list_;
    ItemJournal* journal_;
    ItemFileListener* fileListener_ = nullptr;
    QByteArray currentItem_;
    // The current item's file as last loaded or saved; a record of no file after another
    // program removed it.
    storage::ItemFileRecord base_;
    OtherVersionKept otherVersionKept_;
    ShownItemRemoved shownItemRemoved_;
    storage::fs::Replacement replacement_ = storage::fs::Replacement::Exchange;
    // The current item's file as the last check found it while another program wrote it.
    storage::fs::FileStamp seenUnsettled_;
    QString keptEntry_;  // the entry that the last keeping of another version added
};

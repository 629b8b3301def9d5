#pragma once

#include <QByteArray>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/InstanceProtocol.h"
#include "storage/Settings.h"
#include "widgets/DialogOwner.h"
#include "widgets/ItemListFollower.h"

class QAction;
class QKeyEvent;
class QLabel;
class QTimer;
class ItemSession;
class ConflictCopyQueue;
class ItemFileListener;
class RecoveryJournal;
class ItemDialog;
class OptionsDialog;
class FindBar;
class MemoFinder;
class SearchDialog;
class SearchWorker;

namespace search {
struct LineMatch;
}

namespace Ui {
class MainWindow;
}

// The main window: the tool strip, the item list and the memo of the current item.
//
// The controls come from resources/forms/MainWindow.ui and carry their names as object names
// (memo, itemList, toolStrip, closeButton ... dateButton); they and the window's state are its
// own. The dialogs change the window through the commands below, which keep the current item,
// the list's shown name and the memo's text together.
//
// Errors of the file and settings operations (storage::StorageError) are shown by the error
// display at the boundary of the handler in which they arose; the handler stops at that step,
// the steps before it stay done, and the program runs on.
class MainWindow : public QWidget, public DialogOwner {
    Q_OBJECT
public:
    // Creates the window and runs loadAtStart with the given folder of the memo folder and the
    // settings file.
    explicit MainWindow(const QString& dataFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The folder of the help file; the folder of the memos and settings unless set.
    void setHelpFolder(const QString& folder);

    // --- The items ------------------------------------------------------------------------------
    // The item session over the memo and the list: the current item and its rules. The item
    // dialog adds and renames through it.
    ItemSession& session() const { return *session_; }
    // The folder of the memo folder and settings file, with separator.
    QString dataFolder() const { return dataFolder_; }
    // The item whose text the memo shows (code page 932).
    QByteArray currentItem() const;
    // ItemSession::openItem: name becomes the current item, its text loaded; a failed load goes
    // back to the item whose text the memo still shows and is thrown on.
    void openItem(const QByteArray& name);

    // The lock on adding and deleting items: addButton and deleteButton disabled. The
    // buttons' own state counts, also while the whole window is disabled behind a dialog.
    bool isLocked() const;
    void setLocked(bool locked);

    // The memo's font as it shows.
    QFont memoFont() const;
    // The memo's font and colours as the settings file keeps them; the options dialog edits them.
    // An empty font name leaves the memo's face as it is.
    storage::MemoLook memoLook() const;
    void setMemoLook(const storage::MemoLook& look);
    // What the settings file keeps of the window now: its outer frame, the memo's look, the lock
    // (the add button's own state), whether it stays in front and the current item. The close
    // writes it.
    storage::Settings settings() const;
    // The list follows the memo's face name and font colour, and its background colour.
    void listFollowsMemoFont();
    void listFollowsMemoBackColor();

    // --- DialogOwner ---------------------------------------------------------------------------
    QWidget* ownerWindow() override { return this; }
    bool staysInFront() const override;
    void setStaysInFront(bool inFront) override;
    void setOwnerEnabled(bool enabled) override { setEnabled(enabled); }
    // The window takes the focus and runs onActivated.
    void dialogClosed() override;

    // The stay-in-front state kept around printing.
    storage::FrontState printFrontState() const { return printFrontState_; }

    // The journal that keeps the memo's unsaved text until it is saved.
    RecoveryJournal& journal() const { return *journal_; }

    // Closes as the user would, returns whether the window closed. Runs the close sequence.
    bool requestClose();

    // The end of the desktop session (or SIGTERM): runs the close sequence without any box,
    // each failing step reported on stderr and the later steps run all the same, so the memo
    // is saved even when the settings cannot be written; then ends the event loop with 0.
    void endSession();
    // The desktop's request to save before the session ends: the settings and a modified memo
    // are saved without a box, and the program runs on (the end may still be cancelled).
    void saveForSessionEnd();

    // --- Commands ------------------------------------------------------------------------------
    // What the tool buttons, the keys and the list's context menu do. Each has one row in the
    // command table (MainWindowCommands.cpp): its button, its keys, and whether the lock on adding
    // and deleting gates its keys.
    enum class Command {
        Close,         // closeButton, Alt+F4
        Add,           // addButton, Ctrl+N, Ctrl+keypad +: an item under the next default name
        Delete,        // deleteButton, Ctrl+Delete, Ctrl+keypad -: the current item
        ItemDialog,    // itemDialogButton, Ctrl+R
        Options,       // optionsButton, Ctrl+O
        Print,         // printButton, Ctrl+P
        Help,          // helpButton, F1 with any modifiers
        DateStamp,     // dateButton, Ctrl+D
        CopyName,      // the list's context menu: the shown name to the clipboard
        NextItem,      // Ctrl+Down
        PreviousItem,  // Ctrl+Up
        // Find in the memo (MainWindowFind.cpp).
        FindInMemo,    // Ctrl+F: the find field under the memo
        FindNext,      // F3; Enter in the find field
        FindPrevious,  // Shift+F3; Shift+Enter in the find field
        CloseFind,     // Escape in the find field
        SearchItems,   // Ctrl+Shift+F: the search across all items
    };
    static constexpr int kCommandCount = static_cast<int>(Command::SearchItems) + 1;
    // Runs the command as its button does, inside the error display: an error it lets out is
    // shown, and the program runs on. The keys come here through onKeyRelease, which holds the
    // rules of the keys (the lock, a held key acting once).
    void run(Command command);

    // --- Handlers ----------------------------------------------------------------------------
    // Activation when the focus comes from one of the program's own windows. The window runs
    // it itself when it first takes the focus after start-up, and when a dialog closes.
    // Message boxes and other programs never run it.
    void onActivated();

    // The item list.
    void onItemChosen();
    // Key releases in the memo and the list, or in the find field: the keys of the command table
    // for the place. A key gated by the lock does nothing while it is on; a held key acts once, on
    // its final release, and before any input that comes after that release.
    enum class KeyPlace { MemoOrList, FindField };
    void onKeyRelease(QKeyEvent* event, KeyPlace place = KeyPlace::MemoOrList);

    // --- The search across all items (MainWindowSearch.cpp) --------------------------------------
    // The search dialog, once the first search opened it; null before.
    SearchDialog* searchDialog() const { return searchDialog_.get(); }
    // Files of the memo folder changed (names of the items): the search index reads them again.
    // The window's own itemFilesChanged comes here. Nothing before the first search, whose sync
    // reads what changed.
    void itemsChangedOutside(const QList<QByteArray>& names);
    // Shows the line's item (saving the memo left behind as any switch does) with the first
    // match of the query on that line selected in the memo.
    void showSearchResult(const search::LineMatch& line, const QString& query);

    // --- Requests of a later start (MainWindowRequests.cpp) --------------------------------------
    // `penoka --new`: a new item under the next default name, as Ctrl+N makes one (the memo left
    // behind saved), holding content (code page 932, CR LF line breaks; no more than the memo
    // takes typed). Busy while a dialog or box of the program is open, or the window closes:
    // nothing is done then. An error is answered and shown in the window as well, once the
    // answer is out.
    platform::InstanceAnswer addItemFromOutside(const QByteArray& content);
    // `penoka --show ITEM`: the item shown, as when it is chosen in the list; an item that is not
    // there changes nothing. Busy as above.
    platform::InstanceAnswer showItemFromOutside(const QByteArray& name);

signals:
    // The close sequence ran to its end: the program ends.
    void closed();
    // Files of these items (item names as the list has them) came, changed, went or were renamed
    // in the memo folder, by another program or by this one.
    void itemFilesChanged(const QStringList& itemNames);
    // Changes of the memo folder were lost: the list was filled anew, and any item may have
    // changed.
    void itemFilesRelisted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // --- Changes that other programs make in the memo folder ---------------------------------
    // The current item's file was created, changed, removed or renamed: the session compares it
    // with what the memo's text is based on and follows it (ItemSession::checkCurrentItemFile);
    // an error is shown as every other.
    void shownItemFileChanged();
    // Files appeared in the memo folder that are no items by their names (file names in the
    // memo folder): a sync tool's conflict copy among them becomes an item of its own, with its
    // entry (the first ones at once, many more on the event loop's next rounds), and once all are
    // made the notice names them.
    void unlistedFilesAppeared(const QStringList& fileNames);

private:
    // Shows the notice under the memo for a while: a line of text in the window (no box, and it
    // never takes the focus), which screen readers are told of. A newer notice replaces an older
    // one. Every notice of the window comes this way.
    void showNotice(const QString& text);
    // showNotice, the text written on stderr as well.
    void tell(const QString& text);
    // The notice that other versions were kept under these items.
    void announceOtherVersions(const QString& notice, const QStringList& items);
    // Entries for the items made of sync tools' conflict copies (entry texts).
    void addConflictItems(const QStringList& items);
    // The notice that sync tools' conflict copies became these items.
    void announceConflictItems(const QStringList& items);

    // --- Settings -------------------------------------------------------------------------------
    // Applies the value the start-up read gave: the frame, the memo's look, the lock and whether
    // the window stays in front.
    void applySettings(const storage::Settings& settings);
    // The outer frame, as the desktop measures windows. A stored size is bounded by the room the
    // screens have; before the window is first shown it is applied again once its frame is known.
    storage::WindowFrame outerFrame() const;
    void setOuterFrame(const storage::WindowFrame& frame);

    // The handlers of the commands, reached through run(). The dialogs are built on their first
    // use.
    void addNextDefaultItem();
    void deleteCurrentItem();
    void closeWindow();
    void showItemDialog();
    void showOptionsDialog();
    void printMemo();
    // Without a printer: the memo's pages into a PDF file the user names.
    void saveMemoAsPdf();
    void showHelp();
    void stampDate();
    void copyShownName();
    // Find in the memo (MainWindowFind.cpp).
    void findInMemo();
    void findNext();
    void findPrevious();
    void closeFind();
    void setUpFind();
    // Searches the find field's text from the position and selects the match in the memo; with
    // none, nothing in the memo moves. The find field's message tells what came of it; as one
    // types (asTyped), a match that stays in place keeps the message.
    void findFrom(int position, bool backwards, bool asTyped = false);
    void showSearch();
    // The memo's text goes to the search index when it changed since it last went.
    void handMemoToSearch();

    // Whether a request of a later start must wait: a dialog or box is open, or the window closes.
    bool busyForRequests() const;
    // The answer for an error of a request, shown in the window as well once the answer is out.
    platform::InstanceAnswer failedRequest(const QString& message);

    // The list followed a batch of the memo folder's changes.
    void folderFollowed(const ItemListFollower::Followed& followed);

    // Start-up, close and layout.
    void loadAtStart();
    // The item the start shows in a memo folder that exists: the last item when its file is
    // there, else the first entry of the list; nothing when the folder holds no item.
    std::optional<QByteArray> itemToShowAtStart(const QByteArray& lastItem);
    // The one sequence of every end of the program, the close box, the desktop session's end and
    // the termination signals alike: the settings, the help closed (unless the program runs on),
    // the memo saved. Failures::Shown stops at the first failure and shows it in the error
    // display (the close is then refused); Failures::Reported, for an end nobody watches, reports
    // each failure on stderr and runs the later steps all the same. True when every step worked.
    enum class EndSteps { ClosingHelp, KeepingHelp };
    enum class Failures { Shown, Reported };
    bool saveForEnd(EndSteps steps, Failures failures);
    // After the saves of an end: the journal removed unless the memo still holds unsaved text,
    // finished in any case, and the window marked closed.
    void finishEnd();
    void layOut();

    // Steps one entry down (+1) or up (-1) in the list: the Ctrl+Down and Ctrl+Up rows.
    void stepItem(int direction);
    void stepToNextItem() { stepItem(+1); }
    void stepToPreviousItem() { stepItem(-1); }

    // The command table (MainWindowCommands.cpp).
    struct CommandRow;
    static const CommandRow& rowOf(Command command);
    static const CommandRow* rowOfKey(const QKeyEvent& release, KeyPlace place);
    // The lock as the keys see it: addButton disabled.
    bool isAddingLocked() const;
    // A command whose key was released: Alt+F4 adds nothing where the desktop closed on its
    // press already.
    void runFromKey(Command command, int key);
    // Runs the shortcut waiting for its release to be told final, if it is the one of `serial`.
    void runPendingShortcut(quint64 serial);
    // Watches the application's input while a shortcut waits (see pendingShortcut_).
    void watchInputWhilePending(QEvent* event);

    void setUpControls();
    // The "Date" button's red, kept readable on the button face of the palette in use.
    void applyDateTextColor();
    void connectHandlers();
    // The buttons and the context menu's entry run their commands (MainWindowCommands.cpp).
    void connectCommands();
    // After the start: gives back text that a journal kept from an earlier run.
    void restoreFromJournal();
    // The outer size given by the settings, applied to the client area once the frame is
    // known (it is not before the window is first shown).
    void applyPendingOuterSize();
    QSize frameExtra() const;
    // Where the outer frame's top-left corner is on the screen.
    QPoint outerPosition() const;
    QSize largestOuterSize() const;

    std::unique_ptr<Ui::MainWindow> ui_;
    QString dataFolder_;  // the folder of the memo folder and settings file, with separator
    QString helpFolder_;  // the folder of the help file, with separator; dataFolder_ unless set
    storage::FrontState printFrontState_ = storage::FrontState::Normal;  // kept around printing
    // The list's context menu, with its one entry copyNameAction_ "ｺﾋﾟｰ" (runs copyShownName).
    QMenu* listMenu_ = nullptr;
    QAction* copyNameAction_ = nullptr;
    // The notice under the memo ("noticeLabel"), hidden when there is none, and the time it stays.
    QLabel* notice_ = nullptr;
    QTimer* noticeTimer_ = nullptr;

    std::unique_ptr<RecoveryJournal> journal_;
    // The list and the journal as the session sees them, and the session itself.
    class ListEntries;
    class JournalHandOff;
    std::unique_ptr<ListEntries> listEntries_;
    // Keeps the list equal to the memo folder from the first listing on (a child of the window).
    ItemListFollower* follower_ = nullptr;
    // Makes sync tools' conflict copies items of their own (a child of the window).
    ConflictCopyQueue* conflictCopies_ = nullptr;
    std::unique_ptr<JournalHandOff> journalHandOff_;
    std::unique_ptr<ItemSession> session_;
    // The dialogs, built the first time they are shown.
    std::unique_ptr<ItemDialog> itemDialog_;
    std::unique_ptr<OptionsDialog> optionsDialog_;
    // The find field under the memo, and what searches the memo's text.
    FindBar* findBar_ = nullptr;
    MemoFinder* finder_ = nullptr;
    // The search across the items, made at the first search: the index on its thread, and the
    // dialog. The session tells the index of its saves through the hand-off.
    class SearchHandOff;
    std::unique_ptr<ItemFileListener> searchHandOff_;
    std::unique_ptr<SearchWorker> searchWorker_;
    std::unique_ptr<SearchDialog> searchDialog_;
    // The memo's text as the index last had it: the item and the document's revision.
    QByteArray searchMemoItem_;
    int searchMemoRevision_ = -1;
    // Where the window system keeps no window in front (keepsWindowsInFront), the stay-in-front
    // setting as set, and whether the user was told that it cannot be kept.
    bool inFrontUnkept_ = false;
    // Where the window system places the window itself (placesWindows), the position the
    // settings gave, written back unchanged.
    std::optional<QPoint> unplacedPosition_;
    bool inFrontRefusalTold_ = false;
    bool activatedOnce_ = false;
    bool fillingList_ = false;  // the first listing runs
    bool closing_ = false;
    bool closed_ = false;
    // Close requests so far, and their number when F4 was last pressed: a release of Alt+F4
    // after the desktop already closed on the press does nothing.
    int closeRequests_ = 0;
    int closeRequestsAtF4Press_ = 0;
    // Where the window system may send a held key's repeats as pairs of a release and a press
    // with one time stamp, and the toolkit did not mark the release as repeated: the shortcut of
    // the release waits until the program has taken what the window system sent with it. A
    // press of the same key with the same time stamp makes it a repeat, and it is dropped; any
    // other input, or the event loop's next round, runs it first.
    struct PendingShortcut {
        Command command;
        int key = 0;
        quint64 timestamp = 0;
        quint64 serial = 0;
    };
    std::optional<PendingShortcut> pendingShortcut_;
    quint64 pendingSerial_ = 0;
    std::unique_ptr<QObject> inputWatch_;  // the application's event filter while one waits
    int pendingOuterWidth_ = -1;
    int pendingOuterHeight_ = -1;
};

// The main window: start-up, close, layout, the item list and switching, and the key table.
#include "forms/MainWindow.h"

#include "ui_MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

#include "forms/ItemDialog.h"
#include "forms/OptionsDialog.h"
#include "forms/SearchDialog.h"
#include "platform/HelpViewer.h"
#include "platform/Pictures.h"
#include "platform/WindowSystem.h"
#include "search/SearchWorker.h"
#include "session/ConflictCopyQueue.h"
#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/Journal.h"
#include "storage/StorageError.h"
#include "widgets/Contrast.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/FindBar.h"
#include "widgets/ItemListFollower.h"
#include "widgets/RecoveryJournal.h"

namespace {

// The first item of a new memo folder.
const QString kFirstItemName = QStringLiteral("メモ1");
// The desktop keeps no window in front of the others for a program (Wayland).
const QString kInFrontRefusedNotice =
    QStringLiteral("このﾃﾞｽｸﾄｯﾌﾟでは、ﾌｫｰﾑを常に前面に出すことはできません");

// The notice after text kept by the journal was given back.
const QString kRestoredNotice =
    QStringLiteral("前回の終了までに保存されなかったテキストを元に戻しました。");
// The notice after a journal that could not give its text back was set aside.
const QString kNotRestoredNotice = QStringLiteral(
    "前回の終了までに保存されなかったテキストを元に戻せませんでした。ﾌｧｲﾙ %1 に残してあります。");

// The notices that another version of an item was kept as an item of its own: of the item shown,
// changed by another program while the memo held unsaved text; and a sync tool's conflict copy.
const QString kOtherVersionNotice =
    QStringLiteral("ほかのﾌﾟﾛｸﾞﾗﾑが変更した版を項目「%1」として残しました。");
const QString kSyncConflictNotice = QStringLiteral("同期ﾂｰﾙが残した別の版を項目「%1」にしました。");
// The same for more items than the notice names: the first few, and how many more.
const QString kManySyncConflictsNotice =
    QStringLiteral("同期ﾂｰﾙが残した別の版を項目「%1」ほか %2 件にしました。");
constexpr qsizetype kMostNamedItems = 5;
// The notices that another program deleted the item shown, with the memo unmodified or holding
// typed text.
const QString kShownItemRemovedNotice = QStringLiteral(
    "ほかのﾌﾟﾛｸﾞﾗﾑが項目「%1」を削除しました。入力すると、この項目としてもう一度保存されます。");
const QString kModifiedItemRemovedNotice = QStringLiteral(
    "ほかのﾌﾟﾛｸﾞﾗﾑが項目「%1」を削除しました。入力したテキストは、この項目として"
    "もう一度保存されます。");
// The notice that the recovery journal cannot be written (the error's message follows it).
const QString kJournalFailedNotice = QStringLiteral(
    "保存されていないテキストを記録できません（%1）。保存するまでに異常終了すると、"
    "入力したテキストは失われます。");
// How long a notice stays under the memo.
constexpr int kNoticeMs = 20000;
// An item file caught while another program writes it is looked at again after this long: the
// folder watcher's settle.
constexpr int kUnsettledRecheckMs = 150;

// The window's designed position, and its fonts in pixels (9 points at 96 dots per inch).
constexpr QPoint kDesignedPosition(201, 169);
constexpr int kWindowFontPixels = 12;
constexpr int kDateButtonFontPixels = 11;
constexpr QSize kToolIconSize(16, 16);
// The smallest client area, as small as the desktop lets a captioned window become: a stored
// width or height of 0 (a settings file without them) still gives a window one can find.
constexpr QSize kMinimumClientSize(128, 12);

// The resize rule on the client area: list and memo end 7 pixels before the right edge, and the
// memo's 56 pixels above it and 4 below it leave its height 60 less than the client area's.
constexpr int kListRightMargin = 7;
constexpr int kMemoHeightAllowance = 60;

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QFont PixelFont(QFont font, int pixels, bool bold) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The font for a caption of Latin letters: a Latin family of Helvetica's widths (as narrow as the
// Japanese font's own Latin letters, so "Date" still fits its button) ahead of the font's own,
// which stays behind them for what they lack or when neither is installed. Drawn in the Japanese
// family, two short bold captions would load that family's whole bold face at every start.
QFont LatinCaptionFont(QFont font) {
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    families =
        QStringList{QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")} + families;
    font.setFamilies(families);
    return font;
}

void ReportOnStderr(const storage::StorageError& error) {
    std::fprintf(stderr, "%s.\n", error.message().toLocal8Bit().constData());
}

// One step of an ending that nobody watches: a failure is reported on stderr, and the caller goes
// on with its next step. False when it failed.
template <typename Body>
bool step(Body&& body) {
    try {
        body();
        return true;
    } catch (const storage::StorageError& error) {
        ReportOnStderr(error);
    } catch (const std::bad_alloc&) {
        ReportOnStderr(storage::StorageError(QStringLiteral("メモリが不足しています")));
    }
    return false;
}

// The red of the "Date" button's text: pure red where it keeps the contrast of normal text
// (4.5:1) to the button face; on a light face a darker red, on a dark one a lighter red that
// does.
QColor DateTextColor(const QColor& buttonFace) {
    QColor red(255, 0, 0);
    if (contrast::Luminance(buttonFace) >= 0.18) {
        for (int value = 255;
             value >= 100 && contrast::Ratio(red, buttonFace) < contrast::kReadable; value -= 5)
            red = QColor(value, 0, 0);
        return red;
    }
    for (int mix = 10; mix <= 200 && contrast::Ratio(red, buttonFace) < contrast::kReadable;
         mix += 10)
        red = QColor(255, mix, mix);
    return red;
}

}  // namespace

// The item list as the session sees it.
class MainWindow::ListEntries : public ItemEntries {
public:
    ListEntries(MainWindow& window, ItemList& list) : window_(window), list_(list) {}

    QString shownText() const override { return list_.shownText(); }
    void setShownText(const QString& text) override { list_.setShownText(text); }
    int count() const override { return list_.count(); }
    int selectedEntry() const override { return list_.selectedEntry(); }
    void selectEntry(int index) override { list_.selectEntry(index); }
    int findEntry(const QString& name) const override { return list_.findEntry(name); }
    // The session changes an entry together with its file: the follower checks the entry once
    // the folder's events have come.
    void addEntry(const QString& name) override {
        list_.addEntry(name);
        window_.follower_->checkLater({name});
    }
    void removeEntry(int index) override {
        const QString name =
            index >= 0 && index < list_.count() ? list_.itemText(index) : QString();
        list_.removeEntry(index);
        window_.follower_->checkLater({name});
    }
    void forEachEntry(const std::function<void(QStringView)>& visit) const override {
        list_.forEachEntry(visit);
    }
    void entryRenamed(const QString& from, const QString& to) override {
        if (window_.follower_->isFollowing()) {
            // The file has its new name: the entries are put right at once, other programs'
            // changes so far included.
            const QString moved = list_.renameEntry(from, to);
            window_.follower_->checkNow({moved, to});
            return;
        }
        // Nothing tells the list of the folder's changes: the entries follow the folder's names as
        // they are now; an error of that listing is shown when it runs.
        list_.refillEntries(
            [this, folder = window_.dataFolder_](const auto& visit) {
                ShowingErrors(&window_, [&] { storage::ForEachItemNameText(folder, visit); });
            },
            from, to);
    }

private:
    MainWindow& window_;
    ItemList& list_;
};

// The recovery journal as the session hands off to it.
class MainWindow::JournalHandOff : public ItemJournal {
public:
    explicit JournalHandOff(RecoveryJournal& journal) : journal_(journal) {}

    void discard() override { journal_.discard(); }
    void itemRenamed() override { journal_.itemRenamed(); }

private:
    RecoveryJournal& journal_;
};

// The pictures are compiled into the forms library, a static library, whose resources are
// registered by hand. (At global scope: the macro declares the registering function.)
static void RegisterFormResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(penoka);
        return true;
    }();
    Q_UNUSED(registered);
}

MainWindow::MainWindow(const QString& dataFolder, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    RegisterFormResources();
    InstallFontSubstitutes();
    ui_->setupUi(this);
    setUpControls();
    connectHandlers();
    dataFolder_ = WithSeparator(dataFolder);
    // Loads are no edits: the journal begins at the memo's first edit.
    journal_ =
        std::make_unique<RecoveryJournal>(storage::journal::JournalPath(dataFolder), ui_->memo,
                                          [this] { return session_->currentItem(); });
    listEntries_ = std::make_unique<ListEntries>(*this, *ui_->itemList);
    follower_ = new ItemListFollower(*ui_->itemList, this);
    connect(follower_, &ItemListFollower::followed, this, &MainWindow::folderFollowed);
    journalHandOff_ = std::make_unique<JournalHandOff>(*journal_);
    conflictCopies_ = new ConflictCopyQueue(dataFolder_, this);
    connect(conflictCopies_, &ConflictCopyQueue::made, this, &MainWindow::addConflictItems);
    connect(conflictCopies_, &ConflictCopyQueue::settled, this, &MainWindow::announceConflictItems);
    // The start's loads and saves leave an earlier run's journal alone: it is looked at first.
    session_ = std::make_unique<ItemSession>(dataFolder_, *ui_->memo, *listEntries_, nullptr);
    session_->setOtherVersionKept([this](const storage::ItemName& kept) {
        announceOtherVersions(kOtherVersionNotice, {cp932::Decode(kept)});
    });
    session_->setShownItemRemoved([this](const storage::ItemName& item, bool modified) {
        tell((modified ? kModifiedItemRemovedNotice : kShownItemRemovedNotice)
                 .arg(cp932::Decode(item)));
    });
    connect(journal_.get(), &RecoveryJournal::writeFailed, this,
            [this](const QString& message) { tell(kJournalFailedNotice.arg(message)); });
    journal_->setFileHashOf([this] { return session_->baseFileHash(); });
    loadAtStart();
    restoreFromJournal();
    // The session discards the journal when it saves or loads the memo.
    session_->setJournal(journalHandOff_.get());
}

MainWindow::~MainWindow() {
    // The search goes first: its dialog refers to the index, which stops its work as it goes.
    searchDialog_.reset();
    session_->setFileListener(nullptr);
    searchWorker_.reset();
    // The dialogs go first: they refer to the window.
    optionsDialog_.reset();
    itemDialog_.reset();
}

void MainWindow::setHelpFolder(const QString& folder) {
    helpFolder_ = folder;
}

void MainWindow::restoreFromJournal() {
    namespace journal = storage::journal;
    journal::Entry entry;
    switch (journal::Take(journal_->path(), &entry)) {
        case journal::Found::None:
            return;
        case journal::Found::Unusable:
        case journal::Found::Damaged:
        case journal::Found::TooLarge: {
            // Given once the program runs, beside the window rather than before it.
            const QString notice =
                kNotRestoredNotice.arg(journal_->path() + QStringLiteral(".bad"));
            QMetaObject::invokeMethod(
                this, [this, notice] { tell(notice); }, Qt::QueuedConnection);
            return;
        }
        case journal::Found::Valid:
        case journal::Found::Cut:
            break;
    }
    std::optional<storage::ItemText> onDisk;
    try {
        onDisk = storage::ReadItemText(dataFolder_, entry.name);
    } catch (const storage::StorageError&) {
        // The file is gone (or cannot be read): the journal's text is all there is.
    }
    if (onDisk == entry.content) {
        journal::Remove(journal_->path());
        return;
    }
    session_->adoptUnsavedText(entry.name, entry.content, entry.fileHash);
    // The text is based on the file as it is now (its other version kept): so says the journal
    // from now on, and another end before any edit does not keep that version once more.
    if (session_->baseFileHash() != entry.fileHash) {
        entry.fileHash = session_->baseFileHash();
        try {
            journal::Write(journal_->path(), entry);
        } catch (const storage::StorageError& error) {
            ReportOnStderr(error);
        }
    }
    // Given once the program runs, beside the window rather than before it.
    QMetaObject::invokeMethod(
        this, [this] { tell(kRestoredNotice); }, Qt::QueuedConnection);
}

void MainWindow::setUpControls() {
    // Sizeable, with the system menu and the minimise button but no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    move(kDesignedPosition);
    setMinimumSize(kMinimumClientSize);

    setFont(PixelFont(font(), kWindowFontPixels, false));
    // The list's size in pixels from the start, as activation sets it: set before the list is
    // filled, the change costs nothing, where later it lays out every entry again.
    ui_->itemList->setFont(PixelFont(ui_->itemList->font(), kWindowFontPixels, false));
    ui_->optionsButton->setFont(
        LatinCaptionFont(PixelFont(ui_->optionsButton->font(), kWindowFontPixels, true)));
    ui_->dateButton->setFont(
        LatinCaptionFont(PixelFont(ui_->dateButton->font(), kDateButtonFontPixels, true)));
    applyDateTextColor();
    // The strip in the desktop's button-face colour, not the window's.
    ui_->toolStrip->setBackgroundRole(QPalette::Button);

    struct Picture {
        QToolButton* button;
        const char* normal;
        const char* disabled;
    };
    const std::array<Picture, 6> pictures = {{
        {ui_->closeButton, ":/icons/close.xpm", ":/icons/close_disabled.xpm"},
        {ui_->addButton, ":/icons/add.xpm", nullptr},
        {ui_->deleteButton, ":/icons/delete.xpm", nullptr},
        {ui_->itemDialogButton, ":/icons/itemdialog.xpm", ":/icons/itemdialog_disabled.xpm"},
        {ui_->printButton, ":/icons/print.xpm", ":/icons/print_disabled.xpm"},
        {ui_->helpButton, ":/icons/help.xpm", nullptr},
    }};
    for (const Picture& p : pictures) {
        p.button->setIcon(
            platform::ToolIcon(QString::fromLatin1(p.normal),
                               p.disabled ? QString::fromLatin1(p.disabled) : QString()));
        p.button->setIconSize(kToolIconSize);
    }

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("noticeLabel"));
    notice_->setWordWrap(true);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setFrameShape(QFrame::StyledPanel);
    notice_->setAutoFillBackground(true);
    notice_->setBackgroundRole(QPalette::ToolTipBase);
    notice_->setForegroundRole(QPalette::ToolTipText);
    notice_->hide();
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(kNoticeMs);
    connect(noticeTimer_, &QTimer::timeout, this, [this] {
        notice_->hide();
        layOut();
    });

    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    copyNameAction_ = listMenu_->addAction(QStringLiteral("ｺﾋﾟｰ"));
    copyNameAction_->setObjectName(QStringLiteral("copyNameAction"));
    ui_->itemList->setContextMenu(listMenu_);

    // Key presses (for Alt+F4) and releases (the key table) of the memo and the list.
    ui_->memo->installEventFilter(this);
    ui_->itemList->installEventFilter(this);
    ui_->itemList->lineEdit()->installEventFilter(this);
    setUpFind();
    // Held keys: the window system is asked before any key can be held, so that no release of a
    // held key reaches the window before it answers.
    platform::WindowSystem::instance().releasesHeldKeysOnce();
}

void MainWindow::applyDateTextColor() {
    QPalette palette = ui_->dateButton->palette();
    // The face as the desktop's palette gives it; the button's own may not have followed yet.
    const QColor face =
        QApplication::palette(ui_->dateButton).color(QPalette::Active, QPalette::Button);
    const QColor red = DateTextColor(face);
    palette.setColor(QPalette::Active, QPalette::ButtonText, red);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    ui_->dateButton->setPalette(palette);
}

void MainWindow::connectHandlers() {
    connectCommands();
    connect(ui_->itemList, &ItemList::userChoice, this, &MainWindow::onItemChosen);
}

// --- Start-up and close --------------------------------------------------------------------------

void MainWindow::loadAtStart() {
    if (helpFolder_.isEmpty())
        helpFolder_ = dataFolder_;

    // The memo lines up with the list before any setting is applied.
    ui_->memo->move(ui_->itemList->x(), ui_->memo->y());
    ui_->memo->resize(ui_->itemList->width(), ui_->memo->height());
    layOut();

    ShowingErrors(this, [this] {
        // One reading of the settings file gives all it keeps. A colour that is no colour stops
        // the reads: what they read before it is applied, then the error is shown.
        const storage::LoadedSettings loaded = storage::LoadSettings(dataFolder_, settings());
        if (loaded.fileFound)
            applySettings(loaded.settings);
        if (loaded.error)
            throw *loaded.error;

        // Listed once the window is painted, or as soon as anything reads the list; an error
        // of the listing is shown then, as one of this step would be now. Set up before the first
        // item is opened, so that the list is filled and follows the folder also when that fails.
        ui_->itemList->setEntriesLater([this] {
            QStringList names;
            ShowingErrors(this, [&] {
                QStringList conflicts;
                // The folder is watched from the listing on: the list follows its changes.
                names = follower_->startAndList(dataFolder_, &conflicts);
                // A sync tool's conflict copies become items, the first ones before the list
                // shows them.
                fillingList_ = true;
                names.append(conflictCopies_->add(conflicts));
                fillingList_ = false;
            });
            return names;
        });

        const std::optional<QByteArray> shown =
            QFileInfo(storage::MemoFolderPath(dataFolder_)).isDir()
                ? itemToShowAtStart(loaded.settings.lastItem)
                : std::nullopt;
        if (shown) {
            session_->startWith(*shown);
        } else {
            // First run, or a memo folder without items: the welcome text becomes the first item.
            session_->startFirstRun(cp932::Encode(kFirstItemName));
            // A folder listed already (it was there, empty) has no entry of it yet.
            if (ui_->itemList->findEntry(kFirstItemName) < 0)
                ui_->itemList->addEntry(kFirstItemName);
        }
    });
}

std::optional<QByteArray> MainWindow::itemToShowAtStart(const QByteArray& lastItem) {
    if (storage::ItemExists(dataFolder_, lastItem))
        return lastItem;
    // The last item is gone (removed here or on another machine whose memo folder this one
    // shares), or none was kept (no settings file yet): the first entry takes its place.
    if (ui_->itemList->count() > 0)
        return cp932::Encode(ui_->itemList->itemText(0));
    return std::nullopt;
}

void MainWindow::folderFollowed(const ItemListFollower::Followed& followed) {
    if (followed.relisted) {
        emit itemFilesRelisted();
        shownItemFileChanged();
        if (!followed.unlistedFiles.isEmpty())
            unlistedFilesAppeared(followed.unlistedFiles);
        return;
    }
    if (!followed.names.isEmpty())
        emit itemFilesChanged(followed.names);
    const QString shownFile = cp932::Decode(session_->currentItem()) + QStringLiteral(".txt");
    if (std::any_of(followed.files.cbegin(), followed.files.cend(), [&](const QString& file) {
            return file.compare(shownFile, Qt::CaseInsensitive) == 0;
        }))
        shownItemFileChanged();
    if (!followed.unlistedFiles.isEmpty())
        unlistedFilesAppeared(followed.unlistedFiles);
}

bool MainWindow::saveForEnd(EndSteps steps, Failures failures) {
    ui_->memo->commitComposition();
    std::vector<std::function<void()>> toRun;
    toRun.push_back([this] { storage::SaveSettings(dataFolder_, settings()); });
    if (steps == EndSteps::ClosingHelp)
        toRun.push_back([this] {
            platform::HelpViewer::instance().quit(helpFolder_ + QStringLiteral("ペノカ.hlp"));
        });
    toRun.push_back([this] {
        session_->saveModifiedMemo();
        ui_->memo->setModified(false);
    });
    if (failures == Failures::Shown) {
        return ShowingErrors(this, [&] {
            for (const auto& run : toRun)
                run();
        });
    }
    bool done = true;
    for (const auto& run : toRun)
        done = step(run) && done;
    return done;
}

void MainWindow::finishEnd() {
    closed_ = true;
    // The journal stays while the memo holds text that no file has (its save failed), and
    // whatever it was asked to write is on the disk before the program ends.
    if (!ui_->memo->isModified())
        journal_->discard();
    journal_->finish();
    emit closed();
}

bool MainWindow::requestClose() {
    return close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    ++closeRequests_;
    if (closed_) {
        event->accept();
        return;
    }
    // A request that arrives while the sequence runs (behind its error box) is no new close.
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    const bool done = saveForEnd(EndSteps::ClosingHelp, Failures::Shown);
    closing_ = false;
    if (!done) {
        event->ignore();
        return;
    }
    finishEnd();
    event->accept();
}

void MainWindow::saveForSessionEnd() {
    saveForEnd(EndSteps::KeepingHelp, Failures::Reported);
}

void MainWindow::endSession() {
    saveForEnd(EndSteps::ClosingHelp, Failures::Reported);
    finishEnd();
    QCoreApplication::exit(0);
}

// --- The items ------------------------------------------------------------------------------

QByteArray MainWindow::currentItem() const {
    return session_->currentItem();
}

void MainWindow::openItem(const QByteArray& name) {
    session_->openItem(name);
}

// --- Layout and activation -------------------------------------------------------------------

void MainWindow::layOut() {
    const int listWidth = std::max(0, width() - kListRightMargin);
    ui_->toolStrip->resize(width(), ui_->toolStrip->height());
    ui_->itemList->resize(listWidth, ui_->itemList->height());
    // The find field, while it is open, takes its height from the memo's bottom; above it the
    // notice takes a strip under the memo, which gives up the room while it shows.
    const int findHeight = findBar_ && !findBar_->isHidden() ? findBar_->sizeHint().height() : 0;
    const int memoHeight = std::max(0, height() - kMemoHeightAllowance - findHeight);
    const int noticeHeight =
        notice_ && !notice_->isHidden()
            ? std::min(notice_->heightForWidth(listWidth), std::max(0, memoHeight - memoHeight / 3))
            : 0;
    ui_->memo->resize(listWidth, memoHeight - noticeHeight);
    const int below = ui_->memo->y() + ui_->memo->height();
    if (noticeHeight > 0)
        notice_->setGeometry(ui_->memo->x(), below, listWidth, noticeHeight);
    if (findHeight > 0)
        findBar_->setGeometry(ui_->memo->x(), below + noticeHeight, listWidth, findHeight);
}

// --- Changes that other programs make --------------------------------------------------------

void MainWindow::shownItemFileChanged() {
    ShowingErrors(this, [this] {
        // Caught while another program writes it: looked at again once that has settled.
        if (session_->checkCurrentItemFile() == ItemSession::FileChange::Unsettled)
            QTimer::singleShot(kUnsettledRecheckMs, this, &MainWindow::shownItemFileChanged);
    });
}

void MainWindow::unlistedFilesAppeared(const QStringList& fileNames) {
    addConflictItems(conflictCopies_->add(fileNames));
}

void MainWindow::addConflictItems(const QStringList& items) {
    // Each name as the folder spells it: found at its sorted place, not by a look at every entry
    // (thousands of items may come at once).
    for (const QString& entry : items) {
        if (ui_->itemList->countEntries(entry) == 0)
            ui_->itemList->addEntry(entry);
    }
}

void MainWindow::announceConflictItems(const QStringList& items) {
    // Told once the program runs, beside the list being filled.
    if (fillingList_) {
        QMetaObject::invokeMethod(
            this, [this, items] { announceConflictItems(items); }, Qt::QueuedConnection);
        return;
    }
    if (items.size() <= kMostNamedItems) {
        announceOtherVersions(kSyncConflictNotice, items);
        return;
    }
    // One pass for both, so that a "%2" in an item's name stays as it is.
    tell(kManySyncConflictsNotice.arg(items.first(kMostNamedItems).join(QStringLiteral("」「")),
                                      QString::number(items.size() - kMostNamedItems)));
}

void MainWindow::announceOtherVersions(const QString& notice, const QStringList& items) {
    tell(notice.arg(items.join(QStringLiteral("」「"))));
}

void MainWindow::tell(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(text));
    showNotice(text);
}

void MainWindow::showNotice(const QString& text) {
    notice_->setText(text);
    notice_->setAccessibleName(text);
    notice_->show();
    notice_->raise();
    layOut();
    noticeTimer_->start();
    // Read out by screen readers without taking the focus from the memo.
    QAccessibleEvent alert(notice_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void MainWindow::onActivated() {
    ui_->memo->setFocus();
    if (isEnabled() && ui_->itemList->shownText() != cp932::Decode(currentItem()))
        session_->setShownItemName(currentItem());

    // Set only when they differ: each change makes the list lay out all its entries again.
    QPalette colours = ui_->itemList->palette();
    colours.setColor(QPalette::Base, ToQColor(ui_->memo->backColor()));
    colours.setColor(QPalette::Text, ToQColor(ui_->memo->fontColor()));
    if (colours != ui_->itemList->palette())
        ui_->itemList->setPalette(colours);
    // Only the name: the list keeps its own size and regular style.
    QFont listFont = ui_->itemList->font();
    listFont.setFamily(ui_->memo->fontName());
    listFont = PixelFont(listFont, kWindowFontPixels, false);
    if (listFont != ui_->itemList->font())
        ui_->itemList->setFont(listFont);
}

void MainWindow::dialogClosed() {
    activateWindow();
    onActivated();
}

bool MainWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate: {
            const bool result = QWidget::event(event);
            applyPendingOuterSize();
            pendingOuterWidth_ = pendingOuterHeight_ = -1;
            // Only the first activation comes from the program itself (its start); the dialogs
            // run onActivated when they close.
            if (!activatedOnce_) {
                activatedOnce_ = true;
                onActivated();
            }
            return result;
        }
        case QEvent::Move:
        case QEvent::Resize:
            applyPendingOuterSize();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

// --- The item list and switching ----------------------------------------------------------

void MainWindow::onItemChosen() {
    ui_->memo->commitComposition();
    ShowingErrors(this, [this] {
        session_->switchToShownItem();
        ui_->memo->setFocus();
    });
}

void MainWindow::stepItem(int direction) {
    // Nothing can be selected in an empty list (after a failed start-up): no item to step to.
    if (ui_->itemList->count() == 0)
        return;
    ui_->memo->commitComposition();
    ShowingErrors(this, [&] { session_->stepItem(direction); });
}

// --- Keys --------------------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool fromList = watched == ui_->itemList || watched == ui_->itemList->lineEdit();
    const bool fromFindField = findBar_ && watched == findBar_->field();
    if (watched != ui_->memo && !fromList && !fromFindField)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->key() == Qt::Key_F4)
            closeRequestsAtF4Press_ = closeRequests_;
    } else if (event->type() == QEvent::KeyRelease) {
        onKeyRelease(static_cast<QKeyEvent*>(event),
                     fromFindField ? KeyPlace::FindField : KeyPlace::MemoOrList);
        // The list's edit field would pass the release on to the list: it is handled once.
        return fromList;
    }
    return false;
}

// --- Stay in front -------------------------------------------------------------------------------

bool MainWindow::staysInFront() const {
    if (!platform::WindowSystem::instance().keepsWindowsInFront())
        return inFrontUnkept_;
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::setStaysInFront(bool inFront) {
    if (staysInFront() == inFront)
        return;
    if (!platform::WindowSystem::instance().keepsWindowsInFront()) {
        // The setting is kept for the settings file, and the window is left as it is: made anew,
        // it would come up over a dialog that is open. The user is told once.
        inFrontUnkept_ = inFront;
        if (inFront && !inFrontRefusalTold_) {
            inFrontRefusalTold_ = true;
            showNotice(kInFrontRefusedNotice);
        }
        return;
    }
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, inFront);
    // Changing the flags hides the window.
    if (visible)
        show();
}

// --- Settings ------------------------------------------------------------------------------------

storage::Settings MainWindow::settings() const {
    storage::Settings settings;
    settings.frame = outerFrame();
    settings.memo = memoLook();
    // The add button's own state: while a dialog is open the whole window is disabled, which the
    // button's isEnabled() would report as well. The delete button's is not looked at.
    settings.locked = !ui_->addButton->isEnabledTo(ui_->addButton->window());
    settings.stayInFront = staysInFront();
    settings.lastItem = currentItem();
    return settings;
}

void MainWindow::applySettings(const storage::Settings& settings) {
    setOuterFrame(settings.frame);
    setMemoLook(settings.memo);
    setLocked(settings.locked);
    setStaysInFront(settings.stayInFront);
}

storage::MemoLook MainWindow::memoLook() const {
    return {cp932::Encode(ui_->memo->fontName()), ui_->memo->fontSize(), ui_->memo->fontStyle(),
            ui_->memo->fontColor(), ui_->memo->backColor()};
}

void MainWindow::setMemoLook(const storage::MemoLook& look) {
    // Only what changes is set: a new font lays out the whole text again.
    MemoEdit* memo = ui_->memo;
    if (look.backColor != memo->backColor())
        memo->setBackColor(look.backColor);
    if (look.fontColor != memo->fontColor())
        memo->setFontColor(look.fontColor);
    if (!look.fontName.isEmpty() && look.fontName != cp932::Encode(memo->fontName()))
        memo->setFontName(cp932::Decode(look.fontName));
    if (look.fontSize != memo->fontSize())
        memo->setFontSize(look.fontSize);
    if (look.fontStyle != memo->fontStyle())
        memo->setFontStyle(look.fontStyle);
}

QSize MainWindow::frameExtra() const {
    return frameGeometry().size() - size();
}

void MainWindow::applyPendingOuterSize() {
    if (!isVisible() || (pendingOuterWidth_ < 0 && pendingOuterHeight_ < 0))
        return;
    const QSize extra = frameExtra();
    if (extra.isNull())
        return;  // no frame known yet (or none at all)
    const int width = pendingOuterWidth_ >= 0 ? pendingOuterWidth_ - extra.width() : this->width();
    const int height =
        pendingOuterHeight_ >= 0 ? pendingOuterHeight_ - extra.height() : this->height();
    pendingOuterWidth_ = pendingOuterHeight_ = -1;
    resize(std::max(0, width), std::max(0, height));
}

QPoint MainWindow::outerPosition() const {
    // The native window's own record of where its frame is. A change of the window flags
    // re-creates the native window, and the widget may then keep the outer position as the
    // position of its client area (the frame's extents left out) until the window next moves.
    if (const QWindow* native = windowHandle(); native && native->handle())
        return native->framePosition();
    return frameGeometry().topLeft();
}

storage::WindowFrame MainWindow::outerFrame() const {
    // Where the window system places windows itself, the stored position stays as it was.
    const QPoint position = platform::WindowSystem::instance().placesWindows()
                                ? outerPosition()
                                : unplacedPosition_.value_or(QPoint());
    return {position.x(), position.y(), frameGeometry().width(), frameGeometry().height()};
}

// The outer size is at most what the screens have room for: a huge stored size would ask the
// display for a window of gigabytes.
QSize MainWindow::largestOuterSize() const {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    return shownOn ? shownOn->availableVirtualSize() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void MainWindow::setOuterFrame(const storage::WindowFrame& frame) {
    if (platform::WindowSystem::instance().placesWindows())
        move(frame.left, frame.top);
    else
        unplacedPosition_ = QPoint(frame.left, frame.top);
    const QSize room = largestOuterSize();
    const int width = std::min(frame.width, room.width());
    const int height = std::min(frame.height, room.height());
    // Before the window is first shown its frame is not known: the outer size is applied
    // again once it is.
    if (!isVisible()) {
        pendingOuterWidth_ = width;
        pendingOuterHeight_ = height;
    }
    // Each change of the width and of the height runs the layout.
    resize(std::max(0, width - frameExtra().width()), this->height());
    layOut();
    resize(this->width(), std::max(0, height - frameExtra().height()));
    layOut();
}

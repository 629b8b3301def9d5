// The command table and its entry point; the tool-strip commands close, add, delete and the two
// dialogs; the commands of the dialogs.
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <array>
#include <functional>

#include "forms/ItemDialog.h"
#include "forms/MainWindow.h"
#include "forms/OptionsDialog.h"
#include "platform/MessageBox.h"
#include "platform/WindowSystem.h"
#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "ui_MainWindow.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/MemoEdit.h"

namespace {

const QString kLastItemMessage = QStringLiteral("これ以上削除できません。");

// Which of Shift, Ctrl and Alt a key needs held with it.
enum class Modifiers { ExactlyCtrl, ExactlyAlt, Any, None, ExactlyShift, ExactlyCtrlShift };

// Where the focus must be for a key to act: in the memo or the list, in the find field, or in any
// of them.
enum class Place { MemoOrList, FindField, Anywhere };

struct Key {
    int key = 0;          // 0: no key
    bool keypad = false;  // the key of the numeric keypad, not the main keyboard's
    Modifiers modifiers = Modifiers::ExactlyCtrl;
    Place place = Place::MemoOrList;

    bool matches(const QKeyEvent& event, MainWindow::KeyPlace from) const {
        if (key == 0 || key != event.key() || (keypad && !(event.modifiers() & Qt::KeypadModifier)))
            return false;
        if (place != Place::Anywhere &&
            (place == Place::FindField) != (from == MainWindow::KeyPlace::FindField))
            return false;
        const Qt::KeyboardModifiers held =
            event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        switch (modifiers) {
            case Modifiers::ExactlyCtrl:
                return held == Qt::ControlModifier;
            case Modifiers::ExactlyAlt:
                return held == Qt::AltModifier;
            case Modifiers::ExactlyCtrlShift:
                return held == (Qt::ControlModifier | Qt::ShiftModifier);
            case Modifiers::Any:
                return true;
            case Modifiers::None:
                return held == Qt::NoModifier;
            case Modifiers::ExactlyShift:
                return held == Qt::ShiftModifier;
        }
        return false;
    }
};

}  // namespace

// --- The command table ---------------------------------------------------------------------------

struct MainWindow::CommandRow {
    Command command;
    QToolButton* Ui::MainWindow::*button;  // its tool button, or nullptr
    std::array<Key, 3> keys;               // released, they run the command
    bool gatedByLock;                      // its keys do nothing while adding is locked
    void (MainWindow::*handler)();
};

namespace {

using Command = MainWindow::Command;

}  // namespace

const MainWindow::CommandRow& MainWindow::rowOf(Command command) {
    static const std::array<CommandRow, kCommandCount> kRows = {{
        // clang-format off
        {Command::Close,        &Ui::MainWindow::closeButton,      {{{Qt::Key_F4, false, Modifiers::ExactlyAlt, Place::Anywhere}}},                       false, &MainWindow::closeWindow},
        {Command::Add,          &Ui::MainWindow::addButton,        {{{Qt::Key_N}, {Qt::Key_Plus, true}}},                                true,  &MainWindow::addNextDefaultItem},
        {Command::Delete,       &Ui::MainWindow::deleteButton,     {{{Qt::Key_Delete}, {Qt::Key_Minus, true}}},                          true,  &MainWindow::deleteCurrentItem},
        {Command::ItemDialog,   &Ui::MainWindow::itemDialogButton, {{{Qt::Key_R}}},                                                      false, &MainWindow::showItemDialog},
        {Command::Options,      &Ui::MainWindow::optionsButton,    {{{Qt::Key_O}}},                                                      false, &MainWindow::showOptionsDialog},
        {Command::Print,        &Ui::MainWindow::printButton,      {{{Qt::Key_P}}},                                                      false, &MainWindow::printMemo},
        {Command::Help,         &Ui::MainWindow::helpButton,       {{{Qt::Key_F1, false, Modifiers::Any, Place::Anywhere}}},                              false, &MainWindow::showHelp},
        {Command::DateStamp,    &Ui::MainWindow::dateButton,       {{{Qt::Key_D}}},                                                      false, &MainWindow::stampDate},
        {Command::CopyName,     nullptr,                           {},                                                                   false, &MainWindow::copyShownName},
        {Command::NextItem,     nullptr,                           {{{Qt::Key_Down}}},                                                   false, &MainWindow::stepToNextItem},
        {Command::PreviousItem, nullptr,                           {{{Qt::Key_Up}}},                                                     false, &MainWindow::stepToPreviousItem},
        // Find in the memo: Enter and Escape only in the find field, the other keys wherever the focus is.
        {Command::FindInMemo,   nullptr,                           {{{Qt::Key_F, false, Modifiers::ExactlyCtrl, Place::Anywhere}}},      false, &MainWindow::findInMemo},
        {Command::FindNext,     nullptr,                           {{{Qt::Key_F3, false, Modifiers::None, Place::Anywhere}, {Qt::Key_Return, false, Modifiers::None, Place::FindField}, {Qt::Key_Enter, false, Modifiers::None, Place::FindField}}}, false, &MainWindow::findNext},
        {Command::FindPrevious, nullptr,                           {{{Qt::Key_F3, false, Modifiers::ExactlyShift, Place::Anywhere}, {Qt::Key_Return, false, Modifiers::ExactlyShift, Place::FindField}, {Qt::Key_Enter, false, Modifiers::ExactlyShift, Place::FindField}}}, false, &MainWindow::findPrevious},
        {Command::CloseFind,    nullptr,                           {{{Qt::Key_Escape, false, Modifiers::None, Place::FindField}}},       false, &MainWindow::closeFind},
        // The search across all items, wherever the focus is.
        {Command::SearchItems,  nullptr,                           {{{Qt::Key_F, false, Modifiers::ExactlyCtrlShift, Place::Anywhere}}},                  false, &MainWindow::showSearch},
        // clang-format on
    }};
    // The rows are in the order of the commands.
    const CommandRow& row = kRows.at(static_cast<std::size_t>(command));
    Q_ASSERT(row.command == command);
    return row;
}

const MainWindow::CommandRow* MainWindow::rowOfKey(const QKeyEvent& release, KeyPlace place) {
    for (int c = 0; c < kCommandCount; ++c) {
        const CommandRow& row = rowOf(static_cast<Command>(c));
        for (const Key& key : row.keys) {
            if (key.matches(release, place))
                return &row;
        }
    }
    return nullptr;
}

bool MainWindow::isAddingLocked() const {
    // The button itself, not the window: keys come only while the window takes them.
    return !ui_->addButton->isEnabled();
}

void MainWindow::run(Command command) {
    ShowingErrors(this, [&] { (this->*rowOf(command).handler)(); });
}

void MainWindow::connectCommands() {
    for (int c = 0; c < kCommandCount; ++c) {
        const auto command = static_cast<Command>(c);
        if (QToolButton* Ui::MainWindow::*button = rowOf(command).button)
            connect((*ui_).*button, &QToolButton::clicked, this, [this, command] { run(command); });
    }
    connect(copyNameAction_, &QAction::triggered, this, [this] { run(Command::CopyName); });
}

// --- Keys ----------------------------------------------------------------------------------------

namespace {

// An event filter that hands every event to a function and lets it go on.
class InputWatch : public QObject {
public:
    explicit InputWatch(std::function<void(QEvent*)> seen) : seen_(std::move(seen)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        seen_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> seen_;
};

}  // namespace

void MainWindow::onKeyRelease(QKeyEvent* event, KeyPlace place) {
    const CommandRow* row = rowOfKey(*event, place);
    if (!row || (row->gatedByLock && isAddingLocked()))
        return;
    // A held key that repeats acts once, on its final release.
    if (event->isAutoRepeat())
        return;
    // A release without a time stamp (one that the program made) has no repeats to tell.
    if (event->timestamp() == 0 || platform::WindowSystem::instance().releasesHeldKeysOnce()) {
        runFromKey(row->command, event->key());
        return;
    }
    // The release may be one of a pair of a held key: its press comes with what the window
    // system sent together with it. Nothing waits for it: the event loop's next round decides.
    if (pendingShortcut_)
        runPendingShortcut(pendingShortcut_->serial);
    const quint64 serial = ++pendingSerial_;
    pendingShortcut_ = PendingShortcut{row->command, event->key(), event->timestamp(), serial};
    if (!inputWatch_)
        inputWatch_ =
            std::make_unique<InputWatch>([this](QEvent* e) { watchInputWhilePending(e); });
    qApp->installEventFilter(inputWatch_.get());
    QMetaObject::invokeMethod(
        this, [this, serial] { runPendingShortcut(serial); }, Qt::QueuedConnection);
}

void MainWindow::watchInputWhilePending(QEvent* event) {
    if (!pendingShortcut_)
        return;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const auto* press = static_cast<const QKeyEvent*>(event);
            if (press->key() == pendingShortcut_->key &&
                press->timestamp() == pendingShortcut_->timestamp) {
                // The press of a held key's repeat: the release was not the final one.
                if (event->type() == QEvent::KeyPress) {
                    pendingShortcut_.reset();
                    qApp->removeEventFilter(inputWatch_.get());
                }
                return;
            }
            break;
        }
        case QEvent::KeyRelease: {
            // The release itself, on its way from the focused control to the window.
            const auto* release = static_cast<const QKeyEvent*>(event);
            if (release->key() == pendingShortcut_->key &&
                release->timestamp() == pendingShortcut_->timestamp)
                return;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::Close:
            break;
        default:
            return;
    }
    // Input that came after the release: the shortcut comes first.
    runPendingShortcut(pendingShortcut_->serial);
}

void MainWindow::runPendingShortcut(quint64 serial) {
    if (!pendingShortcut_ || pendingShortcut_->serial != serial)
        return;
    const PendingShortcut pending = *pendingShortcut_;
    pendingShortcut_.reset();
    qApp->removeEventFilter(inputWatch_.get());
    runFromKey(pending.command, pending.key);
}

void MainWindow::runFromKey(Command command, int key) {
    // Where the desktop closes on the press of Alt+F4 already, the release adds nothing.
    if (key == Qt::Key_F4 && closeRequests_ != closeRequestsAtF4Press_)
        return;
    run(command);
}

// --- The handlers --------------------------------------------------------------------------------

void MainWindow::closeWindow() {
    requestClose();
}

void MainWindow::addNextDefaultItem() {
    // Text still being composed belongs to the item being left.
    ui_->memo->commitComposition();
    ShowingErrors(this, [&] { session_->addNextDefaultItem(); });
}

void MainWindow::deleteCurrentItem() {
    // No confirmation: the item's text in the memo is dropped without being saved.
    ItemSession::Deletion deletion = ItemSession::Deletion::Deleted;
    ShowingErrors(this, [&] { deletion = session_->deleteCurrentItem(); });
    if (deletion == ItemSession::Deletion::LastItem)
        platform::MessageBox::warning(this, kLastItemMessage);
}

void MainWindow::showItemDialog() {
    if (!itemDialog_)
        itemDialog_ = std::make_unique<ItemDialog>(this, *session_);
    itemDialog_->showForAdding();
}

void MainWindow::showOptionsDialog() {
    if (!optionsDialog_)
        optionsDialog_ = std::make_unique<OptionsDialog>(this);
    optionsDialog_->showDialog();
}

// --- Commands of the dialogs -------------------------------------------------------------------

bool MainWindow::isLocked() const {
    return !ui_->addButton->isEnabledTo(this) || !ui_->deleteButton->isEnabledTo(this);
}

void MainWindow::setLocked(bool locked) {
    ui_->addButton->setEnabled(!locked);
    ui_->deleteButton->setEnabled(!locked);
}

QFont MainWindow::memoFont() const {
    // As set, without the zoom of the moment.
    return ui_->memo->fontAsSet();
}

void MainWindow::listFollowsMemoFont() {
    // Only the face name: the list keeps its own size and style.
    QFont font = ui_->itemList->font();
    font.setFamily(ui_->memo->fontName());
    ui_->itemList->setFont(font);
    const QColor color = ToQColor(ui_->memo->fontColor());
    QPalette palette = ui_->itemList->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    ui_->itemList->setPalette(palette);
}

void MainWindow::listFollowsMemoBackColor() {
    QPalette palette = ui_->itemList->palette();
    palette.setColor(QPalette::Base, ToQColor(ui_->memo->backColor()));
    ui_->itemList->setPalette(palette);
}

// Tool-strip commands: close, add, delete and the two dialogs; the commands of the dialogs.
#include "forms/ItemDialog.h"
#include "forms/MainWindow.h"
#include "forms/OptionsDialog.h"
#include "platform/MessageBox.h"
#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "ui_MainWindow.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/MemoEdit.h"

namespace {

const QString kLastItemMessage = QStringLiteral("これ以上削除できません。");

}  // namespace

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
    return ui_->memo->font();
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

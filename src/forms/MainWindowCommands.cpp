// Tool-strip commands: close, add, delete and the two dialogs; the commands of the dialogs.
#include "forms/ItemDialog.h"
#include "forms/MainWindow.h"
#include "forms/OptionsDialog.h"
#include "platform/MessageBox.h"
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
    ShowingErrors(this, [&] {
        saveItemText(currentItem_);
        // The list holds the folder's items: the first number it has no entry for is where the
        // search of the folder begins.
        QList<qint64> listed;
        ui_->itemList->forEachEntry([&](QStringView entry) {
            if (const std::optional<qint64> number = storage::DefaultItemNumber(entry))
                listed.append(*number);
        });
        const QByteArray name = storage::NextDefaultItemName(dataFolder_, listed);
        setShownItemName(name);
        currentItem_ = name;
        ui_->itemList->addEntry(cp932::Decode(name));
        ui_->memo->clearText();
        saveItemText(name);  // creates the new item's file, empty
    });
}

void MainWindow::deleteCurrentItem() {
    const int removed = ui_->itemList->findEntry(ui_->itemList->shownText());
    if (removed < 0)
        return;
    if (ui_->itemList->count() == 1) {
        platform::MessageBox::warning(this, kLastItemMessage);
        return;
    }
    // No confirmation: the item's text in the memo is dropped without being saved.
    storage::DeleteItemFile(dataFolder_, currentItem_);
    const int countBefore = ui_->itemList->count();
    ui_->itemList->removeEntry(removed);
    ui_->itemList->selectEntry(removed == countBefore - 1 ? 0 : removed);
    // A failed load keeps the current item on the item whose text the memo still shows, so that no
    // later save writes that text over the next item's file.
    ShowingErrors(this, [&] { openItem(shownItemName()); });
}

void MainWindow::showItemDialog() {
    if (!itemDialog_)
        itemDialog_ = std::make_unique<ItemDialog>(this);
    itemDialog_->showForAdding();
}

void MainWindow::showOptionsDialog() {
    if (!optionsDialog_)
        optionsDialog_ = std::make_unique<OptionsDialog>(this);
    optionsDialog_->showDialog();
}

// --- Commands of the dialogs -------------------------------------------------------------------

void MainWindow::saveModifiedMemo() {
    if (ui_->memo->isModified())
        saveItemText(currentItem_);
}

void MainWindow::addItem(const QByteArray& name) {
    currentItem_ = name;
    setShownItemName(name);
    ui_->memo->clearText();
    saveItemText(name);  // creates the new item's file, empty
    ui_->itemList->addEntry(cp932::Decode(name));
}

void MainWindow::renameCurrentItem(const QByteArray& name) {
    storage::RenameItemFile(dataFolder_, currentItem_, name);
    const QString from = cp932::Decode(currentItem_);
    currentItem_ = name;
    setShownItemName(name);
    // The entries follow the folder's names as they are now; the text stays.
    ui_->itemList->refillEntries(
        [this, folder = dataFolder_](const auto& visit) {
            ShowingErrors(this, [&] { storage::ForEachItemNameText(folder, visit); });
        },
        from, cp932::Decode(name));
}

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

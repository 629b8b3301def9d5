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

void TfrmPenoka::SpeedButton1Click() {
    requestClose();
}

void TfrmPenoka::SpeedButton2Click() {
    // Text still being composed belongs to the item being left.
    ui->Memo1->commitComposition();
    ShowingErrors(this, [&] {
        SaveItemText(CurrentItem);
        // The list holds the folder's items: the first number it has no entry for is where the
        // search of the folder begins.
        QList<qint64> listed;
        ui->cbFlist->forEachEntry([&](QStringView entry) {
            if (const std::optional<qint64> number = storage::DefaultItemNumber(entry))
                listed.append(*number);
        });
        const QByteArray name = storage::NextDefaultItemName(BaseFolder, listed);
        setShownItemName(name);
        CurrentItem = name;
        ui->cbFlist->addEntry(cp932::Decode(name));
        ui->Memo1->clearText();
        SaveItemText(name);  // creates the new item's file, empty
    });
}

void TfrmPenoka::SpeedButton3Click() {
    const int removed = ui->cbFlist->findEntry(ui->cbFlist->shownText());
    if (removed < 0)
        return;
    if (ui->cbFlist->count() == 1) {
        platform::MessageBox::warning(this, kLastItemMessage);
        return;
    }
    // No confirmation: the item's text in the memo is dropped without being saved.
    storage::DeleteItemFile(BaseFolder, CurrentItem);
    const int countBefore = ui->cbFlist->count();
    ui->cbFlist->removeEntry(removed);
    ui->cbFlist->selectEntry(removed == countBefore - 1 ? 0 : removed);
    // A failed load keeps CurrentItem on the item whose text the memo still shows, so that no
    // later save writes that text over the next item's file.
    ShowingErrors(this, [&] { openItem(shownItemName()); });
}

void TfrmPenoka::SpeedButton4Click() {
    if (!Kmset_)
        Kmset_ = std::make_unique<TKmset>(this);
    Kmset_->showForAdding();
}

void TfrmPenoka::SpeedButton5Click() {
    if (!Form2_)
        Form2_ = std::make_unique<TForm2>(this);
    Form2_->showDialog();
}

// --- Commands of the dialogs -------------------------------------------------------------------

void TfrmPenoka::saveModifiedMemo() {
    if (ui->Memo1->isModified())
        SaveItemText(CurrentItem);
}

void TfrmPenoka::addItem(const QByteArray& name) {
    CurrentItem = name;
    setShownItemName(name);
    ui->Memo1->clearText();
    SaveItemText(name);  // creates the new item's file, empty
    ui->cbFlist->addEntry(cp932::Decode(name));
}

void TfrmPenoka::renameCurrentItem(const QByteArray& name) {
    storage::RenameItemFile(BaseFolder, CurrentItem, name);
    const QString from = cp932::Decode(CurrentItem);
    CurrentItem = name;
    setShownItemName(name);
    // The entries follow the folder's names as they are now; the text stays.
    ui->cbFlist->refillEntries(
        [this, folder = BaseFolder](const auto& visit) {
            ShowingErrors(this, [&] { storage::ForEachItemNameText(folder, visit); });
        },
        from, cp932::Decode(name));
}

bool TfrmPenoka::isLocked() const {
    return !ui->SpeedButton2->isEnabledTo(this) || !ui->SpeedButton3->isEnabledTo(this);
}

void TfrmPenoka::setLocked(bool locked) {
    ui->SpeedButton2->setEnabled(!locked);
    ui->SpeedButton3->setEnabled(!locked);
}

QFont TfrmPenoka::memoFont() const {
    return ui->Memo1->font();
}

void TfrmPenoka::listFollowsMemoFont() {
    // Only the face name: the list keeps its own size and style.
    QFont font = ui->cbFlist->font();
    font.setFamily(cp932::Decode(memoFontName()));
    ui->cbFlist->setFont(font);
    const QColor color = ToQColor(memoFontColor());
    QPalette palette = ui->cbFlist->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    ui->cbFlist->setPalette(palette);
}

void TfrmPenoka::listFollowsMemoBackColor() {
    QPalette palette = ui->cbFlist->palette();
    palette.setColor(QPalette::Base, ToQColor(memoBackColor()));
    ui->cbFlist->setPalette(palette);
}

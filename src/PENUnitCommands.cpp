// Tool-strip commands: close, add, delete and the two dialogs.
#include "KmUnit.h"
#include "OptUnit.h"
#include "PENUnit.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "widgets/ErrorDisplay.h"

namespace {

const QString kLastItemMessage = QStringLiteral("これ以上削除できません。");

}  // namespace

void TfrmPenoka::SpeedButton1Click() {
    requestClose();
}

void TfrmPenoka::SpeedButton2Click() {
    // Text still being composed belongs to the item being left.
    Memo1->commitComposition();
    ShowingErrors(this, [&] {
        SaveItemText(CurrentItem);
        const QByteArray name = storage::NextDefaultItemName(BaseFolder);
        setShownItemName(name);
        CurrentItem = name;
        cbFlist->addEntry(cp932::Decode(name));
        Memo1->clearText();
        SaveItemText(name);  // creates the new item's file, empty
    });
}

void TfrmPenoka::SpeedButton3Click() {
    const int removed = cbFlist->findEntry(cbFlist->shownText());
    if (removed < 0)
        return;
    if (cbFlist->count() == 1) {
        platform::MessageBox::warning(this, kLastItemMessage);
        return;
    }
    // No confirmation: the item's text in the memo is dropped without being saved.
    storage::DeleteItemFile(BaseFolder, CurrentItem);
    const int countBefore = cbFlist->count();
    cbFlist->removeEntry(removed);
    cbFlist->selectEntry(removed == countBefore - 1 ? 0 : removed);
    // A failed load keeps CurrentItem on the item whose text the memo still shows, so that no
    // later save writes that text over the next item's file.
    ShowingErrors(this, [&] { openItem(shownItemName()); });
}

void TfrmPenoka::SpeedButton4Click() {
    Kmset_->showDialog();
    Kmset_->edKmk->setFocus();
}

void TfrmPenoka::SpeedButton5Click() {
    Form2_->showDialog();
}

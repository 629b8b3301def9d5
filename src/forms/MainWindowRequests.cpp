// What a later start asks of the running window: a new item holding a text, an item shown.
#include <QApplication>
#include <QTimer>

#include <new>

#include "forms/MainWindow.h"
#include "platform/MessageBox.h"
#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/StorageError.h"
#include "ui_MainWindow.h"
#include "widgets/ItemList.h"
#include "widgets/MemoEdit.h"

using platform::InstanceAnswer;

bool MainWindow::busyForRequests() const {
    return closing_ || closed_ || !isEnabled() || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

InstanceAnswer MainWindow::failedRequest(const QString& message) {
    // The box waits for the user: it comes once the later start has its answer.
    QTimer::singleShot(0, this, [this, message] { platform::MessageBox::error(this, message); });
    return {InstanceAnswer::Result::Failed, message};
}

InstanceAnswer MainWindow::addItemFromOutside(const QByteArray& content) {
    if (!cp932::DecodeStrict(content) || content.size() > MemoEdit::kMaxTypedBytes)
        return {InstanceAnswer::Result::NotText, {}};
    if (busyForRequests())
        return {InstanceAnswer::Result::Busy, {}};
    // Text still being composed belongs to the item being left.
    ui_->memo->commitComposition();
    try {
        session_->addNextDefaultItem(storage::ItemTextOfBytes(content));
    } catch (const storage::StorageError& error) {
        return failedRequest(error.message());
    } catch (const std::bad_alloc&) {
        return failedRequest(QStringLiteral("メモリが不足しています"));
    }
    return {};
}

InstanceAnswer MainWindow::showItemFromOutside(const QByteArray& name) {
    const int entry = ui_->itemList->findEntry(cp932::Decode(name));
    if (entry < 0 && !storage::ItemExists(dataFolder_, name))
        return {InstanceAnswer::Result::NoSuchItem, {}};
    if (busyForRequests())
        return {InstanceAnswer::Result::Busy, {}};
    if (storage::SameItemName(name, session_->currentItem()))
        return {};
    ui_->memo->commitComposition();
    try {
        // As a choice in the list: the memo left behind is saved, then the item opened.
        if (entry >= 0)
            ui_->itemList->selectEntry(entry);
        else
            session_->setShownItemName(name);
        session_->switchToShownItem();
    } catch (const storage::StorageError& error) {
        return failedRequest(error.message());
    } catch (const std::bad_alloc&) {
        return failedRequest(QStringLiteral("メモリが不足しています"));
    }
    return {};
}

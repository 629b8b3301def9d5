// The search across all items: the index on its thread, the dialog, and the line chosen shown
// in the memo.
#include <QTextCursor>

#include <algorithm>

#include "forms/MainWindow.h"
#include "forms/SearchDialog.h"
#include "platform/Beep.h"
#include "search/SearchWorker.h"
#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/Folding.h"
#include "storage/ItemFiles.h"
#include "ui_MainWindow.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/ItemList.h"
#include "widgets/MemoEdit.h"
#include "widgets/MemoFinder.h"

// The session's changes to item files, handed to the index once there is one.
class MainWindow::SearchHandOff : public ItemFileListener {
public:
    explicit SearchHandOff(MainWindow& window) : window_(window) {}

    void itemWritten(const storage::ItemName& name) override {
        if (SearchWorker* worker = window_.searchWorker_.get())
            worker->refresh({name});
    }
    void itemDeleted(const storage::ItemName& name) override {
        if (SearchWorker* worker = window_.searchWorker_.get())
            worker->remove(name);
    }
    void itemRenamed(const storage::ItemName& from, const storage::ItemName& to) override {
        if (SearchWorker* worker = window_.searchWorker_.get()) {
            worker->remove(from);
            worker->refresh({to});
        }
        // The memo's unsaved text goes in again under the new name.
        window_.searchMemoRevision_ = -1;
    }

private:
    MainWindow& window_;
};

void MainWindow::showSearch() {
    if (!searchWorker_) {
        // The index is opened and brought up to date by the first search, never at start-up.
        searchWorker_ = std::make_unique<SearchWorker>(dataFolder_);
        searchHandOff_ = std::make_unique<SearchHandOff>(*this);
        session_->setFileListener(searchHandOff_.get());
        searchWorker_->sync();
        searchDialog_ = std::make_unique<SearchDialog>(
            this, *searchWorker_,
            [this] {
                QList<storage::ItemName> order;
                order.reserve(ui_->itemList->count());
                ui_->itemList->forEachEntry(
                    [&](QStringView entry) { order.append(cp932::Encode(entry.toString())); });
                return order;
            },
            [this] { handMemoToSearch(); });
        // What changes in the memo folder, by another program too, reaches the index.
        connect(this, &MainWindow::itemFilesChanged, this, [this](const QStringList& names) {
            QList<QByteArray> items;
            for (const QString& name : names)
                items.append(cp932::Encode(name));
            itemsChangedOutside(items);
        });
        connect(this, &MainWindow::itemFilesRelisted, searchWorker_.get(), &SearchWorker::sync);
        // An index that failed starts afresh: the memo's text goes to it again.
        connect(searchWorker_.get(), &SearchWorker::failed, this,
                [this] { searchMemoRevision_ = -1; });
        connect(searchDialog_.get(), &SearchDialog::chosen, this,
                [this](const search::LineMatch& line, const QString& query) {
                    showSearchResult(line, query);
                });
    }
    searchDialog_->showSearch();
}

void MainWindow::handMemoToSearch() {
    MemoEdit& memo = *ui_->memo;
    // An unmodified memo holds what the file holds, which the index reads itself.
    if (!memo.isModified() || !searchWorker_)
        return;
    const QByteArray item = session_->currentItem();
    const int revision = memo.document()->revision();
    if (item == searchMemoItem_ && revision == searchMemoRevision_)
        return;
    // Under the name the folder gives the item, so that it takes the place of the file's text.
    storage::ItemName name = item;
    const int entry = ui_->itemList->findEntry(cp932::Decode(item));
    if (entry >= 0)
        name = cp932::Encode(ui_->itemList->itemText(entry));
    searchWorker_->update(name, memo.lines());
    searchMemoItem_ = item;
    searchMemoRevision_ = revision;
}

void MainWindow::itemsChangedOutside(const QList<QByteArray>& names) {
    if (!searchWorker_ || names.isEmpty())
        return;
    searchWorker_->refresh(names);
    // The file of the item shown was read again (or found gone): the memo's unsaved text goes
    // to the index again after it, so that it stays what the search finds for the item.
    const QByteArray shown = session_->currentItem();
    if (std::any_of(names.cbegin(), names.cend(),
                    [&](const QByteArray& name) { return storage::SameItemName(name, shown); }))
        searchMemoRevision_ = -1;
}

void MainWindow::showSearchResult(const search::LineMatch& line, const QString& query) {
    MemoEdit& memo = *ui_->memo;
    memo.commitComposition();
    if (!storage::SameItemName(line.item, session_->currentItem()) &&
        !storage::ItemExists(dataFolder_, line.item)) {
        // Gone since the line was found (another program deleted or renamed it): the search
        // shows what there is now.
        platform::Beep::exclamation();
        searchDialog_->showSearch();
        return;
    }
    bool shown = false;
    ShowingErrors(this, [&] {
        if (!storage::SameItemName(line.item, session_->currentItem())) {
            // As a choice in the list: the memo left behind is saved, then the item opened.
            const int entry = ui_->itemList->findEntry(cp932::Decode(line.item));
            if (entry >= 0)
                ui_->itemList->selectEntry(entry);
            else
                session_->setShownItemName(line.item);
            session_->switchToShownItem();
        }
        shown = true;
    });
    activateWindow();
    memo.setFocus();
    if (!shown)
        return;
    // The first match on the line, or after it when the text changed since it was found: the
    // characters of the memo's own text that the folded query matched, found by the memo's
    // finder, which folds no more of the memo than it has to.
    const int lineStart = memo.positionOfLine(line.line);
    const std::optional<MemoFinder::Found> match =
        finder_->find(query, lineStart >= 0 ? lineStart : 0, storage::fold::Direction::Forward);
    if (!match)
        return;
    QTextCursor cursor(memo.document());
    cursor.setPosition(match->begin);
    cursor.setPosition(match->end, QTextCursor::KeepAnchor);
    memo.setTextCursor(cursor);
    memo.ensureCursorVisible();
}

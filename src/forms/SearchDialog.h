#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "search/SearchIndex.h"

class QKeyEvent;
class SearchWorker;
class SearchResultList;

namespace Ui {
class SearchDialog;
}

// The search across all items: a field and the lines found, updated as one types, with their
// number. A window of its own beside the main window, which stays usable meanwhile.
//
// The controls come from resources/forms/SearchDialog.ui (searchField, resultList, countLabel).
// Up, Down, Page Up and Page Down in the field move through the lines; Enter (on its release)
// chooses the current line, as does a double click, and Escape closes the dialog; both close it.
class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // The largest number of lines shown for one query.
    static constexpr qint32 kLineLimit = 1000;
    // The lines shown first, before the search goes on to the limit: more than a screenful.
    static constexpr qint32 kFirstLines = 50;

    // The search of the items the worker indexes. `order` gives the item list's order for each
    // query, and `beforeQuery` runs before each, to hand the worker the memo's unsaved text.
    SearchDialog(QWidget* parent, SearchWorker& worker,
                 std::function<QList<storage::ItemName>()> order,
                 std::function<void()> beforeQuery);
    ~SearchDialog() override;

    // Shows the dialog (or brings it forward) with the focus in the field, its text selected,
    // and searches again for it.
    void showSearch();

    // The text under the field's lines: the number of lines, the files that could not be read.
    QString countText() const;
    // Whether the whole answer to the field's text is still awaited.
    bool waiting() const { return pendingQuery_ != 0; }

signals:
    // The user chose the line; the dialog is closed.
    void chosen(const search::LineMatch& line, const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field's text as the query it stands for (storage::fold::QueryText).
    QString queryText() const;
    void search();
    void showResults(quint64 query, const search::QueryResult& result);
    void updateCount();
    void choose();
    // Enter's release, unless it was one of a held key's repeats.
    void onEnterReleased(const QKeyEvent& release);

    std::unique_ptr<Ui::SearchDialog> ui_;
    SearchWorker& worker_;
    std::function<QList<storage::ItemName>()> order_;
    std::function<void()> beforeQuery_;
    quint64 pendingQuery_ = 0;  // the query whose answer is awaited, or 0
    QString shownQuery_;        // the query of the lines shown
    bool shownComplete_ = true;
    bool shownPartial_ = false;  // the lines shown are the first ones; the rest is on its way
    bool synced_ = false;
    bool syncAgain_ = false;  // the index failed and starts afresh: sync before the next query
    qint32 unreadable_ = 0;
    bool chooseWhenAnswered_ = false;  // Enter came before the answer to the text typed
    bool enterPressed_ = false;        // Enter went down in the dialog and is not yet released
    quint64 enterReleaseStamp_ = 0;    // the time stamp of a release that waits to be told final
};

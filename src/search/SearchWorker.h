#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

#include "search/SearchIndex.h"

// The search index on a thread of its own, so that no caller waits for it: updates and queries
// are queued and done in the order given, and their outcome arrives by signal on the caller's
// thread. A query that a newer one has replaced before its turn is not run. The index file is
// opened by the first piece of work, never before.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    // The index of the data folder; indexPath empty: its place in the cache folder.
    explicit SearchWorker(const QString& dataFolder, const QString& indexPath = {},
                          QObject* parent = nullptr);
    // Finishes the work already queued; a sync that runs stops after the batch of items it is
    // at, keeping what it committed.
    ~SearchWorker() override;

    // Brings the index up to date with the memo folder (synced when done).
    void sync();
    // Reads the items' files again (a save, or a change made outside the program): refreshed
    // when done, with what was read, removed and could not be read.
    void refresh(const QList<storage::ItemName>& names);
    // The item's text from memory (the memo's unsaved text), until its file changes.
    void update(const storage::ItemName& name, const QString& text);
    void remove(const storage::ItemName& name);
    // Asks for the lines that hold the text (results when done); returns the query's number.
    // With firstLines (fewer than limit), the first lines come first, as a partial result, and
    // then, unless a newer query replaced this one meanwhile, the answer up to the limit: the
    // first screenful does not wait for a search through every item.
    quint64 query(const QString& text, const QList<storage::ItemName>& order, qint32 limit = 0,
                  qint32 firstLines = 0);
    // Waits until everything asked for so far is done.
    void finish();

signals:
    void synced(const search::SyncReport& report);
    void refreshed(const search::SyncReport& report);
    void results(quint64 query, const search::QueryResult& result);
    // A piece of work failed (the index could not be made or read); the message says why. For
    // a query, query is its number, which then has no results; 0 for any other work.
    void failed(const QString& message, quint64 query);

private:
    template <typename Work>
    void post(Work work, quint64 query = 0);

    std::unique_ptr<search::Index> index_;  // used on thread_ only
    QThread thread_;
    QObject* context_;  // lives on thread_
    std::atomic<quint64> lastQuery_{0};
    std::atomic<bool> stopping_{false};
};

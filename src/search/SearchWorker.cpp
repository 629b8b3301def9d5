/*
 * Runs each request as a closure on a low-priority thread and sends its outcome back as another
 * closure to the thread this object lives on. Both hops are queued calls, which keeps their order.
 * The atomics lastQuery_ and stopping_ are read by work already queued or running, so a later call
 * can cut it short.
 */
#include "search/SearchWorker.h"

#include "storage/StorageError.h"

SearchWorker::SearchWorker(const QString& dataFolder, const QString& indexPath, QObject* parent)
    : QObject(parent),
      index_(std::make_unique<search::Index>(dataFolder, indexPath)),
      context_(new QObject) {
    // The context has no parent, since Qt moves no object that has one to another thread; the
    // finished signal deletes it instead.
    context_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("search"));
    thread_.start(QThread::LowPriority);
}

SearchWorker::~SearchWorker() {
    // Set before the wait, so that a sync or refresh still to run or under way ends early.
    stopping_ = true;
    // The thread's last task ends it: the work queued before runs first. (A quit() from here
    // would end the thread's loop at once, leaving queued work undone.)
    QMetaObject::invokeMethod(context_, [this] { thread_.quit(); });
    thread_.wait();
}

template <typename Work>
void SearchWorker::post(Work work, quint64 query) {
    QMetaObject::invokeMethod(context_, [this, query, work = std::move(work)]() mutable {
        try {
            work();
        } catch (const storage::StorageError& error) {
            // Whatever went wrong, the next piece of work starts from a new index.
            index_->discard();
            QMetaObject::invokeMethod(
                this, [this, query, message = error.message()] { emit failed(message, query); });
        }
    });
}

void SearchWorker::sync() {
    post([this] {
        const search::SyncReport report = index_->sync([this] { return stopping_.load(); });
        QMetaObject::invokeMethod(this, [this, report] { emit synced(report); });
    });
}

void SearchWorker::refresh(const QList<storage::ItemName>& names) {
    post([this, names] {
        search::SyncReport total;
        for (const storage::ItemName& name : names) {
            if (stopping_)
                break;
            const search::SyncReport report = index_->refresh(name);
            total.read += report.read;
            total.removed += report.removed;
            total.unreadable += report.unreadable;
        }
        QMetaObject::invokeMethod(this, [this, total] { emit refreshed(total); });
    });
}

void SearchWorker::update(const storage::ItemName& name, const QString& text) {
    post([this, name, text] { index_->update(name, -1, -1, text); });
}

void SearchWorker::remove(const storage::ItemName& name) {
    post([this, name] { index_->remove(name); });
}

quint64 SearchWorker::query(const QString& text, const QList<storage::ItemName>& order,
                            qint32 limit, qint32 firstLines) {
    // Counted up before the work is queued: with queries 5, 6 and 7 waiting, 5 and 6 see 7 here
    // and return without any results signal.
    const quint64 id = ++lastQuery_;
    post(
        [this, id, text, order, limit, firstLines] {
            if (id != lastQuery_)
                return;  // replaced by a newer query
            const auto answer = [this, id](search::QueryResult result) {
                QMetaObject::invokeMethod(
                    this, [this, id, result = std::move(result)] { emit results(id, result); });
            };
            // With limit 1000 and firstLines 50, a first pass stops at 50 lines and a second
            // starts over up to 1000. With limit 30 the first pass is skipped; a limit of 0 means
            // none, so it runs.
            if (firstLines > 0 && (limit <= 0 || firstLines < limit)) {
                search::QueryResult first = index_->query(text, order, firstLines);
                if (first.complete) {
                    answer(std::move(first));  // nothing more to find
                    return;
                }
                first.partial = true;
                answer(std::move(first));
                if (id != lastQuery_)
                    return;
            }
            answer(index_->query(text, order, limit));
        },
        id);
    return id;
}

void SearchWorker::finish() {
    // An empty task queued last: once it has run, so has everything before it. Calling this on
    // thread_ itself would deadlock. Result signals may still be waiting in the caller's event
    // loop on return.
    QMetaObject::invokeMethod(
        context_, [] {}, Qt::BlockingQueuedConnection);
}

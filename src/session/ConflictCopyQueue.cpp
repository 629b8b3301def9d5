/*
 * Works through queued file names in time slices, with a zero-interval timer starting the next
 * slice from the event loop. The timer, add() and finish() all go through work(), which keeps its
 * place in next_. The folder's names and the list of items made last for one run, until the queue
 * is empty.
 */
#include "session/ConflictCopyQueue.h"

#include <QElapsedTimer>

#include <utility>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"

ConflictCopyQueue::ConflictCopyQueue(QString dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const QStringList items = work(kSliceMs);
        if (!items.isEmpty())
            emit made(items);
    });
}

QStringList ConflictCopyQueue::add(const QStringList& fileNames) {
    queue_.append(fileNames);
    return work(kSliceMs);
}

void ConflictCopyQueue::finish() {
    timer_.stop();
    const QStringList items = work(std::nullopt);
    if (!items.isEmpty())
        emit made(items);
}

QStringList ConflictCopyQueue::work(std::optional<qint64> milliseconds) {
    QStringList items;
    if (queue_.isEmpty())
        return items;
    if (!names_)
        names_.emplace(dataFolder_);
    QElapsedTimer clock;
    clock.start();
    // The clock is read between files, so one slow file can overrun the slice.
    while (next_ < queue_.size() && (!milliseconds || clock.elapsed() < *milliseconds)) {
        if (const std::optional<storage::ItemName> item =
                storage::TakeSyncConflict(dataFolder_, queue_[next_], *names_))
            items.append(cp932::Decode(*item));
        ++next_;
    }
    if (!items.isEmpty()) {
        storage::fs::SyncFolder(storage::MemoFolderPath(dataFolder_));
        madeInRun_.append(items);
    }
    if (next_ < queue_.size()) {
        timer_.start();
        return items;
    }
    queue_.clear();
    next_ = 0;
    names_.reset();
    // The run's state is cleared before the signal, so a slot that calls add() starts a new run.
    QStringList run = std::exchange(madeInRun_, {});
    run.removeDuplicates();
    if (!run.isEmpty())
        emit settled(run);
    return items;
}

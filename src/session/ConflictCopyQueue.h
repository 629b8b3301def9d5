#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

#include "storage/ConflictCopies.h"

// Makes sync tools' conflict copies in the memo folder items of their own
// (storage::TakeSyncConflict) a slice at a time: thousands of copies dropped in at once never hold
// the event loop for more than a slice (kSliceMs), and the free names for all the copies of a
// run are found with one look through the folder. The new names are made durable after each
// slice.
class ConflictCopyQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kSliceMs = 20;

    explicit ConflictCopyQueue(QString dataFolder, QObject* parent = nullptr);

    // Queues these files of the memo folder (any that are no conflict copies are left alone)
    // and works off a first slice at once: the items it made are returned (their entry texts),
    // those of the later slices come through made on the event loop's next rounds.
    QStringList add(const QStringList& fileNames);
    bool isIdle() const { return queue_.isEmpty(); }
    // Works off everything queued now, without slices.
    void finish();

signals:
    // A later slice made these items.
    void made(const QStringList& items);
    // The queue ran empty: every item made since it last did, each once.
    void settled(const QStringList& items);

private:
    // Works off copies until the time is spent (none: no limit) or the queue is empty; the items
    // made.
    QStringList work(std::optional<qint64> milliseconds);

    QString dataFolder_;
    QStringList queue_;
    qsizetype next_ = 0;
    std::optional<storage::FolderNames> names_;  // read when a run begins
    QStringList madeInRun_;
    QTimer timer_;
};

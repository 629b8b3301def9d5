#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>

#include "storage/Journal.h"

// Keeps the recovery journal of the memo up to date without making typing wait: each change
// (re)starts a timer, and only when it runs out, about a second after the last change, is the
// memo's text taken and written, on a thread of its own. Writes and removals happen in the order
// asked for.
class RecoveryJournal : public QObject {
    Q_OBJECT
public:
    // What is to be kept: the item and the memo's text, or nothing when the memo holds no
    // unsaved edit (the journal is then removed).
    using Snapshot = std::function<std::optional<storage::journal::Entry>()>;

    static constexpr int kDefaultDelayMs = 1000;

    RecoveryJournal(QString path, Snapshot snapshot, QObject* parent = nullptr);
    // Finishes what was asked for before.
    ~RecoveryJournal() override;

    // The time from the last change to the write; for new journals made after the call.
    static void setDelay(int milliseconds);

    QString path() const { return path_; }

    // A change of the memo: the journal is written once the changes pause.
    void changed();
    // The memo's text needs no keeping any more (saved, or dropped on purpose): no write is
    // pending and the journal is removed.
    void discard();
    // Waits until every write and removal asked for so far is done.
    void finish();

private:
    void writeNow();

    QString path_;
    Snapshot snapshot_;
    QTimer timer_;
    QThread thread_;
    QObject* worker_;  // lives on thread_, where the file work runs
};

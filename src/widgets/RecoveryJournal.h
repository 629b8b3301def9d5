#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

#include "storage/Journal.h"

class MemoEdit;

// Keeps the recovery journal of the memo up to date without making typing wait. The memo's first
// edit after a load, an emptying or a save begins a journal whose base is the text before it;
// every edit then goes into the journal as what it changed: its place, the number of characters
// it removed and the characters it inserted, never the whole text. The file work runs on a thread
// of its own, in the order asked for; about a second after the last edit the journal is synced to
// the disk. The work on this thread for an edit does not grow with the memo's text.
//
// A write that fails (a full disk, a state folder that cannot be made) leaves the memo's text
// unprotected: writeFailed tells of it once, and again only after a write worked in between.
class RecoveryJournal : public QObject {
    Q_OBJECT
public:
    // The name of the item the memo shows.
    using ItemNameOf = std::function<storage::ItemName()>;

    static constexpr int kDefaultDelayMs = 1000;

    RecoveryJournal(QString path, MemoEdit* memo, ItemNameOf itemName, QObject* parent = nullptr);
    // Finishes what was asked for before.
    ~RecoveryJournal() override;

    // The time from the last edit to the sync; for new journals made after the call.
    static void setDelay(int milliseconds);

    QString path() const { return path_; }

    // The hash of the item file that the memo's text is based on, which each new journal keeps;
    // none unless set.
    using FileHashOf = std::function<QByteArray()>;
    void setFileHashOf(FileHashOf fileHash) { fileHash_ = std::move(fileHash); }

    // The memo's text needs no keeping any more (saved, or dropped on purpose): the journal is
    // removed, and the next edit begins a new one.
    void discard();
    // The item was renamed: the journal takes its new name.
    void itemRenamed();
    // Waits until every write and removal asked for so far is done.
    void finish();

signals:
    // A write of the journal failed with the message, the first since the journal last worked
    // (or since it was made): the text typed since the last save is not kept until it works
    // again.
    void writeFailed(const QString& message);

private:
    void edited(int position, int removed, int added);
    void paused();
    // Runs work with the writer on the journal's thread; a failure is reported and makes the
    // next edit begin a new journal.
    void post(std::function<void(storage::journal::Writer&)> work);

    QString path_;
    MemoEdit* memo_;
    ItemNameOf itemName_;
    FileHashOf fileHash_;
    storage::ItemName name_;  // the name the journal holds
    bool started_ = false;
    int length_ = 0;  // the document's length as the journal has it
    QTimer timer_;
    QThread thread_;
    QObject* worker_;  // lives on thread_, where the file work runs, and holds the writer
};

#include "widgets/RecoveryJournal.h"

#include <QPointer>
#include <QTextDocument>

#include <cstdio>

#include "storage/StorageError.h"
#include "widgets/MemoEdit.h"

namespace {

int delayMs = RecoveryJournal::kDefaultDelayMs;

// The writer, owned by the object that lives on the journal's thread.
class Worker : public QObject {
public:
    explicit Worker(const QString& path) : writer(path) {}
    storage::journal::Writer writer;
    // A write failed, and none has worked since.
    bool failing = false;
};

}  // namespace

RecoveryJournal::RecoveryJournal(QString path, MemoEdit* memo, ItemNameOf itemName, QObject* parent)
    : QObject(parent), path_(std::move(path)), memo_(memo), itemName_(std::move(itemName)) {
    auto* worker = new Worker(path_);
    worker_ = worker;
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, &RecoveryJournal::paused);
    connect(memo_, &MemoEdit::edited, this, &RecoveryJournal::edited);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("journal"));
    thread_.start();
}

RecoveryJournal::~RecoveryJournal() {
    timer_.stop();
    // The thread's last task ends it: every write queued before runs first. (A quit() from here
    // would end the thread's loop at once, leaving queued writes undone.)
    QMetaObject::invokeMethod(worker_, [this] { thread_.quit(); });
    thread_.wait();
}

void RecoveryJournal::setDelay(int milliseconds) {
    delayMs = milliseconds;
}

void RecoveryJournal::post(std::function<void(storage::journal::Writer&)> work) {
    QMetaObject::invokeMethod(worker_, [worker = static_cast<Worker*>(worker_),
                                        work = std::move(work), self = QPointer(this)] {
        try {
            work(worker->writer);
            // A journal open for writing after the work: it worked.
            if (worker->writer.started())
                worker->failing = false;
        } catch (const storage::StorageError& error) {
            // Nobody waits for the journal: the program runs on as it would without one,
            // and the next edit tries a new journal.
            std::fprintf(stderr, "%s.\n", error.message().toLocal8Bit().constData());
            const bool first = !worker->failing;
            worker->failing = true;
            QMetaObject::invokeMethod(self, [self, first, message = error.message()] {
                if (!self)
                    return;
                self->started_ = false;
                if (first)
                    emit self->writeFailed(message);
            });
        }
    });
}

void RecoveryJournal::edited(int position, int removed, int added) {
    const int length = memo_->document()->characterCount();
    const int lengthBefore = length - added + removed;
    // The document sometimes counts its last block end into a change, or reports more than
    // changed: such a change is not followed, the journal begins anew after it.
    const bool followed = position >= 0 && removed >= 0 && added >= 0 &&
                          position + removed <= lengthBefore && position + added <= length &&
                          (!started_ || lengthBefore == length_);
    timer_.start();
    if (!started_ || !followed) {
        started_ = true;
        name_ = itemName_();
        const QByteArray fileHash = fileHash_ ? fileHash_() : QByteArray();
        std::optional<storage::ItemText> before = memo_->unchangedText();
        if (before && followed) {
            // The text before the edit, then the edit.
            length_ = lengthBefore;
            post([name = name_, before = std::move(*before), fileHash](
                     storage::journal::Writer& writer) { writer.start(name, before, fileHash); });
        } else {
            // The text after the edit: the edit is in it.
            length_ = length;
            post([name = name_, characters = memo_->documentCharacters(0, length),
                  tail = memo_->tailBytes(), fileHash](storage::journal::Writer& writer) {
                writer.start(name, characters, tail, fileHash);
            });
            return;
        }
    }
    // The character before the change goes along, so that the mark of the block end before it
    // is kept as well.
    const int from = qMax(position - 1, 0);
    storage::journal::Edit edit{from, removed + (position - from),
                                memo_->documentCharacters(from, position + added), length};
    length_ = length;
    if (const storage::ItemName name = itemName_(); name != name_) {
        name_ = name;
        post([name](storage::journal::Writer& writer) { writer.rename(name); });
    }
    post([edit = std::move(edit)](storage::journal::Writer& writer) {
        writer.append(edit);
        writer.compactWhenDue();
    });
}

void RecoveryJournal::paused() {
    itemRenamed();
    if (started_)
        post([](storage::journal::Writer& writer) { writer.sync(); });
}

void RecoveryJournal::itemRenamed() {
    if (!started_)
        return;
    if (const storage::ItemName name = itemName_(); name != name_) {
        name_ = name;
        post([name](storage::journal::Writer& writer) { writer.rename(name); });
    }
}

void RecoveryJournal::discard() {
    timer_.stop();
    started_ = false;
    post([](storage::journal::Writer& writer) { writer.remove(); });
}

void RecoveryJournal::finish() {
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}

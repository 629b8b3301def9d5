#include "widgets/RecoveryJournal.h"

#include <cstdio>

#include "storage/StorageError.h"

namespace {

int delayMs = RecoveryJournal::kDefaultDelayMs;

}  // namespace

RecoveryJournal::RecoveryJournal(QString path, Snapshot snapshot, QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      snapshot_(std::move(snapshot)),
      worker_(new QObject) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, &RecoveryJournal::writeNow);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("journal"));
    thread_.start();
}

RecoveryJournal::~RecoveryJournal() {
    timer_.stop();
    thread_.quit();  // after the work already queued
    thread_.wait();
}

void RecoveryJournal::setDelay(int milliseconds) {
    delayMs = milliseconds;
}

void RecoveryJournal::changed() {
    timer_.start();
}

void RecoveryJournal::discard() {
    timer_.stop();
    QMetaObject::invokeMethod(worker_, [path = path_] { storage::journal::Remove(path); });
}

void RecoveryJournal::finish() {
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}

void RecoveryJournal::writeNow() {
    std::optional<storage::journal::Entry> entry = snapshot_();
    if (!entry) {
        discard();
        return;
    }
    QMetaObject::invokeMethod(worker_, [path = path_, entry = std::move(*entry)] {
        try {
            storage::journal::Write(path, entry);
        } catch (const storage::StorageError& error) {
            // Nobody waits for the journal: the program runs on as it would without one.
            std::fprintf(stderr, "%s.\n", error.message().toLocal8Bit().constData());
        }
    });
}

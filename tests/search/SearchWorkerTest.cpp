/*
 * Drives a search worker over a temporary memo folder, with the index in a separate temporary
 * directory. Work is queued with sync, update and query, and what comes of it arrives by signal in
 * lambdas that fill locals of the test. The first three tests therefore run the event loop through
 * ProcessUntil before they look at those locals. The last one runs no event loop: it destroys the
 * worker and reads the index file directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "search/SearchWorker.h"
#include "storage/Cp932.h"
#include "support/TempFolder.h"

namespace {

// Runs the event loop until the condition holds; false when the time runs out.
bool ProcessUntil(const std::function<bool()>& condition) {
    // Thirty seconds bound a hang only; a condition that holds is noticed at the next turn of the
    // loop.
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(SearchWorkerTest, UpdatesAndQueriesRunOnTheirOwnThreadAndAnswerBySignal) {
    TempFolder folder;
    QTemporaryDir cache;
    const QString indexPath = cache.path() + QStringLiteral("/index.sqlite");
    folder.writeItem(QStringLiteral("会議"), Sjis("明日の会議\r\n"));
    folder.writeItem(QStringLiteral("b"), Sjis("ﾒﾓ"));

    SearchWorker worker(folder.base(), indexPath);
    EXPECT_FALSE(QFileInfo::exists(indexPath));  // nothing opened yet

    // Declared after the worker, these are destroyed before it, so no event loop may run once the
    // test's body is left.
    std::optional<search::SyncReport> synced;
    QList<QPair<quint64, search::QueryResult>> answers;
    QStringList failures;
    // Connected without a context object, the lambda runs in whatever thread emits the signal. The
    // check inside thus shows that the worker emits in the application's thread, which is also why
    // the locals need no lock.
    QObject::connect(&worker, &SearchWorker::synced, [&](const search::SyncReport& report) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        synced = report;
    });
    QObject::connect(
        &worker, &SearchWorker::results, [&](quint64 id, const search::QueryResult& result) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            answers.append({id, result});
        });
    QObject::connect(&worker, &SearchWorker::failed,
                     [&](const QString& message) { failures.append(message); });

    worker.sync();
    // The file of b holds other text, so the single line found below can only come from this
    // update.
    worker.update("b", QStringLiteral("unsaved めも"));
    const quint64 first = worker.query(QStringLiteral("めも"), {"b"});
    ASSERT_TRUE(ProcessUntil([&] { return !answers.isEmpty(); }));
    // The answer to the query has arrived, so the sync queued before it must have reported
    // already.
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(synced->read, 2);
    EXPECT_EQ(answers.last().first, first);
    ASSERT_EQ(answers.last().second.lines.size(), 1);
    EXPECT_EQ(answers.last().second.lines[0].text, QStringLiteral("unsaved めも"));

    // Queries typed one after another: the last one is always answered.
    worker.query(QStringLiteral("会"), {});
    worker.query(QStringLiteral("会議"), {});
    // The two queries before this one may be answered or passed over; only this one's id is waited
    // for.
    const quint64 last = worker.query(QStringLiteral("会議x"), {});
    worker.finish();
    // answers.last() is valid from the start, as the first query's answer is still in the list.
    ASSERT_TRUE(ProcessUntil([&] { return answers.last().first == last; }));
    EXPECT_TRUE(answers.last().second.lines.isEmpty());
    for (const auto& [id, result] : answers) {
        // Whichever of the earlier queries was answered, 会 and 会議 both match just the one line of
        // the item 会議.
        if (id != first && id != last) {
            ASSERT_EQ(result.lines.size(), 1);
            EXPECT_EQ(result.lines[0].item, Sjis("会議"));
        }
    }
    EXPECT_TRUE(failures.isEmpty());
}

TEST(SearchWorkerTest, AFailureIsReportedAndTheNextWorkStartsAfresh) {
    TempFolder folder;
    folder.writeItem(QStringLiteral("a"), "alpha");
    QTemporaryDir cache;
    // The index's folder cannot be made: a file is in its place.
    const QString blocked = cache.path() + QStringLiteral("/file");
    // The path climbs out of the memo folder and down into the cache directory, so it reaches the
    // blocked place only while both temporary directories have the same parent.
    folder.writeFile(QStringLiteral("../") + QFileInfo(cache.path()).fileName() + "/file", "x");
    QStringList failures;
    QList<search::QueryResult> answers;
    {
        SearchWorker worker(folder.base(), blocked + QStringLiteral("/index.sqlite"));
        QObject::connect(&worker, &SearchWorker::failed,
                         [&](const QString& message) { failures.append(message); });
        QObject::connect(
            &worker, &SearchWorker::results,
            [&](quint64, const search::QueryResult& result) { answers.append(result); });
        worker.sync();
        // The failure must be seen before the file is removed; otherwise the first sync could find
        // the place free and succeed.
        ASSERT_TRUE(ProcessUntil([&] { return !failures.isEmpty(); }));
        // Once the place is free the index is made.
        QFile::remove(blocked);
        worker.sync();
        worker.query(QStringLiteral("alpha"), {});
        ASSERT_TRUE(ProcessUntil([&] { return !answers.isEmpty(); }));
    }
    // Still one: the second sync and the query added no failure. The worker is gone by now, so
    // neither list can grow between these checks.
    EXPECT_EQ(failures.size(), 1);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].lines.size(), 1);
}

// With a number of first lines, those come first, marked partial, then the whole answer; a query
// that finds no more than those gets one answer.
TEST(SearchWorkerTest, TheFirstLinesComeBeforeTheWholeAnswer) {
    TempFolder folder;
    QTemporaryDir cache;
    // Five items of two matching lines each give the 10 lines of the whole answer for "cat".
    for (int i = 0; i < 5; ++i)
        folder.writeItem(QStringLiteral("n%1").arg(i), "cat\r\ncat\r\n");
    folder.writeItem(QStringLiteral("rare"), "dog");
    SearchWorker worker(folder.base(), cache.path() + QStringLiteral("/index.sqlite"));
    QList<QPair<quint64, search::QueryResult>> answers;
    QObject::connect(&worker, &SearchWorker::results,
                     [&](quint64 id, const search::QueryResult& result) {
                         answers.append({id, result});
                     });
    worker.sync();

    struct Case {
        const char* query;
        QList<QPair<qsizetype, bool>> answers;  // lines and partial, in order
    };
    // With 3 first lines asked for, "cat" gives 3 partial lines and then all 10; "dog" has 1 line,
    // fewer than 3, so its only answer is already whole.
    const Case cases[] = {
        {"cat", {{3, true}, {10, false}}},
        {"dog", {{1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        answers.clear();
        const quint64 id = worker.query(QString::fromLatin1(c.query), {}, 0, 3);
        worker.finish();
        ASSERT_TRUE(ProcessUntil([&] { return answers.size() == c.answers.size(); }));
        // One more pass lets a surplus answer arrive, which the count below would then catch.
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.size(), c.answers.size());
        for (qsizetype i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].first, id);
            EXPECT_EQ(answers[i].second.lines.size(), c.answers[i].first);
            EXPECT_EQ(answers[i].second.partial, c.answers[i].second);
        }
    }
}

// The worker's end runs the work queued before it: what the memo held unsaved at the end is in
// the index when the index is opened again, even behind a sync of many items.
TEST(SearchWorkerTest, ItsEndRunsEveryPieceOfWorkQueuedBefore) {
    TempFolder folder;
    QTemporaryDir cache;
    const QString indexPath = cache.path() + QStringLiteral("/index.sqlite");
    // The files hold only the letters a to z, repeating from item26 on, so none of them matches
    // 会議.
    for (int i = 0; i < 300; ++i)
        folder.writeItem(QStringLiteral("item%1").arg(i), QByteArray(2000, char('a' + i % 26)));
    {
        SearchWorker worker(folder.base(), indexPath);
        worker.sync();
        for (int i = 0; i < 5; ++i)
            worker.update(QStringLiteral("item%1").arg(i).toUtf8(),
                          QStringLiteral("unsaved 会議 %1").arg(i));
    }
    // Opened only after the block has ended the worker, and not synced here: the 5 items found
    // were stored by the updates to item0 to item4.
    search::Index index(folder.base(), indexPath);
    EXPECT_EQ(index.open(), search::Opened::Existing);
    EXPECT_EQ(index.query(u"会議", {}).items, 5);
}

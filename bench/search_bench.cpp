// Speed of the search: find in a 16 MiB memo, and the index across items (a query with 10,000
// and 100,000 items of about 2 KB, warm, and the index built from nothing for 100,000 items).
// Each figure comes with a floor or a baseline of the same run:
//   find:   a plain search of the unfolded text (QStringView::indexOf), the floor of any search;
//   fold:   decoding the memo's bytes (what loading it costs);
//   query:  the same query answered without the index, by folding and searching every item;
//   build:  reading and decoding every item file, which any build does.
//   keystroke: the results of a query asked of the worker thread, as the search dialog asks at
//           every keystroke, until their signal arrives; floor: a plain SQLite FTS5 table of
//           the same folded texts (the unicode61 tokenizer) asked for a word and the first 50
//           texts read, in one thread.
//   stall:  the longest gap between the ticks of a 5 ms timer on the main thread while the
//           worker builds the index of 100,000 items from nothing (the goal is no gap over
//           50 ms); floor: the longest gap of the same timer for as long without the worker.
// The folders of items are made once in the temporary folder (the disk the tests use).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sqlite3.h>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "search/SearchIndex.h"
#include "search/SearchWorker.h"
#include "storage/Cp932.h"
#include "storage/Folding.h"
#include "storage/ItemFiles.h"

namespace fold = storage::fold;

namespace {

constexpr qsizetype kMemoBytes = 16 * 1024 * 1024;

// Words of everyday notes, in every script the memo meets; 会議 and 猫 are among them.
const QStringList& Words() {
    static const QStringList words = [] {
        return QStringLiteral(
                   "今日 明日 予定 会議 買い物 牛乳 卵 パン 電話 連絡 メール 資料 確認 提出 "
                   "ﾒﾓ ﾃﾞｰﾀ ｻｰﾊﾞｰ 東京 大阪 駅 電車 バス 時間 午前 午後 10時 15:30 "
                   "猫 犬 病院 薬 歯医者 銀行 振込 家賃 "
                   "ＡＢＣ abc Penoka project review draft TODO memo note 2024 "
                   "ひらがな カタカナ 漢字 整理 掃除 洗濯 料理 夕食 朝食 昼食 旅行 "
                   "ホテル 予約 切符 新幹線 飛行機 空港 荷物 準備 誕生日 プレゼント")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }();
    return words;
}

// About `bytes` bytes (code page 932) of lines of words, from the seed.
QString NoteText(quint32 seed, qsizetype bytes) {
    QRandomGenerator random(seed);
    const QStringList& words = Words();
    QString text;
    qsizetype size = 0;
    while (size < bytes) {
        const int count = 3 + int(random.bounded(8));
        for (int i = 0; i < count; ++i) {
            const QString& word = words[random.bounded(int(words.size()))];
            text += word;
            text += QLatin1Char(i + 1 < count ? ' ' : '\r');
            size += cp932::EncodedLength(word) + 1;
        }
        text += QLatin1Char('\n');
        ++size;
    }
    return text;
}

// The 16 MiB memo: notes with one rare word near its end.
const QString& Memo() {
    static const QString memo = [] {
        QString text = NoteText(1, kMemoBytes - 64);
        text.insert(text.size() - 100, QStringLiteral("ﾍﾟﾉｶ探索"));
        return text;
    }();
    return memo;
}

// A program folder of `count` items of about 2 KB, made once per count; one item holds the rare
// word ペノカ探索.
const QString& ItemsFolder(int count) {
    static QTemporaryDir dir;
    static QMap<int, QString> made;
    if (made.contains(count))
        return made[count];
    const QString base = dir.path() + QStringLiteral("/%1/").arg(count);
    storage::EnsureMemoFolder(base);
    for (int i = 0; i < count; ++i) {
        QString text = NoteText(quint32(i) + 7, 2000);
        if (i == count / 2)
            text += QStringLiteral("ペノカ探索\r\n");
        QFile file(storage::MemoFolderPath(base) + QStringLiteral("/note%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(cp932::Encode(text)) < 0)
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    made.insert(count, base);
    return made[count];
}

// The index of the folder, built once.
search::Index& WarmIndex(int count) {
    static QTemporaryDir cache;
    static QMap<int, std::shared_ptr<search::Index>> built;
    if (!built.contains(count)) {
        auto index = std::make_shared<search::Index>(
            ItemsFolder(count), cache.path() + QStringLiteral("/%1.sqlite").arg(count));
        index->sync();
        built.insert(count, index);
    }
    return *built[count];
}

// The item list's order: the names as the folder gives them.
QList<storage::ItemName> Order(int count) {
    return storage::ListItemNames(ItemsFolder(count));
}

const char16_t* const kQueries[] = {u"会議", u"猫", u"ぺのか探索", u"ﾌﾟﾚｾﾞﾝﾄ 準備", u"review"};

// --- Find in the memo --------------------------------------------------------------------------

void BM_FoldMemo(benchmark::State& state) {
    for (auto _ : state) {
        const fold::FoldedText folded = fold::FoldWithOrigins(Memo());
        benchmark::DoNotOptimize(folded);
    }
}
BENCHMARK(BM_FoldMemo)->Unit(benchmark::kMillisecond);

// The floor of the fold: decoding the same memo from its bytes.
void BM_FoldMemoFloor_Decode(benchmark::State& state) {
    const QByteArray bytes = cp932::Encode(Memo());
    for (auto _ : state) {
        const QString text = cp932::Decode(bytes);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FoldMemoFloor_Decode)->Unit(benchmark::kMillisecond);

// The next match from the start: the rare word near the end (the whole memo searched) and a
// common one (found at once).
void BM_FindNext(benchmark::State& state) {
    static const fold::FoldedText folded = fold::FoldWithOrigins(Memo());
    const QString query = fold::Fold(state.range(0) == 0 ? u"ぺのか探索" : u"会議");
    for (auto _ : state) {
        const auto match = fold::Find(folded, query, 0, fold::Direction::Forward);
        if (!match)
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_FindNext)->ArgName("common")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindNextFloor_PlainIndexOf(benchmark::State& state) {
    const QString query = state.range(0) == 0 ? QStringLiteral("ﾍﾟﾉｶ探索") : QStringLiteral("会議");
    for (auto _ : state) {
        const qsizetype at = QStringView(Memo()).indexOf(query);
        if (at < 0)
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_FindNextFloor_PlainIndexOf)
    ->ArgName("common")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The first search of a memo: folding it and finding the rare word.
void BM_FirstFind(benchmark::State& state) {
    const QString query = fold::Fold(u"ぺのか探索");
    for (auto _ : state) {
        const fold::FoldedText folded = fold::FoldWithOrigins(Memo());
        const auto match = fold::Find(folded, query, 0, fold::Direction::Forward);
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_FirstFind)->Unit(benchmark::kMillisecond);

// --- The index across items -------------------------------------------------------------------

// The first results after a keystroke: the first 50 lines, warm index. range(0): the items,
// range(1): the query.
void BM_IndexQuery(benchmark::State& state) {
    const int count = int(state.range(0));
    search::Index& index = WarmIndex(count);
    const QList<storage::ItemName> order = Order(count);
    const QStringView query(kQueries[state.range(1)]);
    qint64 lines = 0;
    for (auto _ : state) {
        const search::QueryResult result = index.query(query, order, 50);
        lines = result.lines.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_IndexQuery)
    ->ArgNames({"items", "query"})
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

// The same first results without an index: every item's text (already in memory) folded and
// searched, in the list's order, until 50 lines are found.
void BM_IndexQueryBaseline_NoIndex(benchmark::State& state) {
    const int count = int(state.range(0));
    static QMap<int, QList<QString>> texts;
    if (!texts.contains(count)) {
        QList<QString> all;
        for (const storage::ItemName& name : Order(count))
            all.append(cp932::Decode(storage::ReadItemText(ItemsFolder(count), name).text));
        texts.insert(count, all);
    }
    const QList<QString>& all = texts[count];
    const QString query = fold::Fold(kQueries[state.range(1)]);
    for (auto _ : state) {
        int found = 0;
        for (const QString& text : all) {
            if (fold::Fold(text).contains(query) && ++found >= 50)
                break;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_IndexQueryBaseline_NoIndex)
    ->ArgNames({"items", "query"})
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// The index built from nothing. Once: it takes seconds.
void BM_BuildIndex(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString& base = ItemsFolder(count);
    QTemporaryDir cache;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(cache.path() + QStringLiteral("/build.sqlite"));
        search::Index index(base, cache.path() + QStringLiteral("/build.sqlite"));
        state.ResumeTiming();
        const search::SyncReport report = index.sync();
        if (report.read != count)
            state.SkipWithError("not every item was read");
    }
}
BENCHMARK(BM_BuildIndex)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// What any build does: every item file listed, read and decoded.
void BM_BuildIndexFloor_ReadItems(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString& base = ItemsFolder(count);
    for (auto _ : state) {
        qint64 size = 0;
        for (const storage::ItemFileStamp& stamp : storage::ListItemStamps(base))
            size += cp932::Decode(storage::ReadItemText(base, stamp.name).text).size();
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_BuildIndexFloor_ReadItems)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Opening a warm index of 100,000 items (its check included), as the first search after a start
// does.
void BM_OpenIndex(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = WarmIndex(count).path();
    for (auto _ : state) {
        search::Index index(ItemsFolder(count), path);
        if (index.open() != search::Opened::Existing)
            state.SkipWithError("the index was not kept");
    }
}
BENCHMARK(BM_OpenIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- Through the worker thread, as the search dialog asks ---------------------------------------

// The worker over the warm index of the folder, made once per count.
SearchWorker& WarmWorker(int count) {
    static QMap<int, std::shared_ptr<SearchWorker>> workers;
    if (!workers.contains(count)) {
        const QString path = WarmIndex(count).path();
        auto worker = std::make_shared<SearchWorker>(ItemsFolder(count), path);
        workers.insert(count, worker);
    }
    return *workers[count];
}

// A keystroke's query asked of the worker as the search dialog asks it (the first 50 lines, then
// up to 1,000), until its first results arrive on this thread; the counter whole_ms is the mean
// time until the whole answer.
void BM_KeystrokeToResults(benchmark::State& state) {
    const int count = int(state.range(0));
    SearchWorker& worker = WarmWorker(count);
    const QList<storage::ItemName> order = Order(count);
    const QString query = QString::fromUtf16(kQueries[state.range(1)]);
    qint64 lines = 0;
    double wholeMs = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        QEventLoop first;
        QEventLoop whole;
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        const quint64 asked = worker.query(query, order, 1000, 50);
        const QMetaObject::Connection connection =
            QObject::connect(&worker, &SearchWorker::results, &whole,
                             [&](quint64 id, const search::QueryResult& result) {
                                 if (id != asked)
                                     return;
                                 first.quit();
                                 if (!result.partial) {
                                     lines = result.lines.size();
                                     done = true;
                                     whole.quit();
                                 }
                             });
        if (!done)
            first.exec();
        state.PauseTiming();
        if (!done)
            whole.exec();
        wholeMs += double(clock.nsecsElapsed()) / 1e6;
        ++rounds;
        QObject::disconnect(connection);
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
    state.counters["whole_ms"] = rounds ? wholeMs / double(rounds) : 0;
}
BENCHMARK(BM_KeystrokeToResults)
    ->ArgNames({"items", "query"})
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

// A plain FTS5 table of the same folded texts (the unicode61 tokenizer), for the floor.
sqlite3* PlainFtsTable(int count) {
    static QMap<int, sqlite3*> made;
    static QTemporaryDir folder;
    if (made.contains(count))
        return made[count];
    sqlite3* db = nullptr;
    const QByteArray path =
        QFile::encodeName(folder.path() + QStringLiteral("/plain%1.sqlite").arg(count));
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE texts(id INTEGER PRIMARY KEY, text TEXT);"
                 "CREATE VIRTUAL TABLE words USING fts5(text, content='', detail=none);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO texts(text) VALUES(?1)", -1, &put, nullptr);
    sqlite3_stmt* words = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO words(rowid, text) VALUES(last_insert_rowid(), ?1)", -1,
                       &words, nullptr);
    for (const storage::ItemName& name : Order(count)) {
        const QByteArray text =
            cp932::Decode(storage::ReadItemText(ItemsFolder(count), name).text).toUtf8();
        const QByteArray folded = fold::Fold(QString::fromUtf8(text)).toUtf8();
        sqlite3_bind_text(put, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
        sqlite3_bind_text(words, 1, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
        sqlite3_step(words);
        sqlite3_reset(words);
    }
    sqlite3_finalize(put);
    sqlite3_finalize(words);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    made.insert(count, db);
    return db;
}

// The floor: a word asked of the plain table and the first 50 texts read.
void BM_KeystrokeFloor_PlainFts5(benchmark::State& state) {
    const int count = int(state.range(0));
    sqlite3* db = PlainFtsTable(count);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT text FROM texts WHERE id IN"
                       " (SELECT rowid FROM words WHERE words MATCH 'review') LIMIT 50",
                       -1, &find, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(find) == SQLITE_ROW) {
            const QString text =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(find, 0)));
            benchmark::DoNotOptimize(text);
            ++rows;
        }
        sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    if (rows == 0)
        state.SkipWithError("the floor found nothing");
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_KeystrokeFloor_PlainFts5)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The longest gap between the ticks of a 5 ms timer on this thread, for `milliseconds` or until
// done() says so.
double LongestTickGap(qint64 milliseconds, const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(5);
    timer.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if ((milliseconds > 0 && now / 1000000 >= milliseconds) || (done && done()))
            loop.quit();
    });
    timer.start();
    loop.exec();
    return double(longest) / 1e6;
}

// The window's event loop while the worker builds the index of `items` from nothing.
void BM_UiStallWhileBuilding(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString& base = ItemsFolder(count);
    QTemporaryDir cache;
    for (auto _ : state) {
        const QString path = cache.path() + QStringLiteral("/stall.sqlite");
        QFile::remove(path);
        QElapsedTimer built;
        built.start();
        double stall = 0;
        qint64 buildMs = 0;
        {
            SearchWorker worker(base, path);
            bool synced = false;
            QObject::connect(&worker, &SearchWorker::synced,
                             [&](const search::SyncReport&) { synced = true; });
            worker.sync();
            stall = LongestTickGap(0, [&] { return synced; });
            buildMs = built.elapsed();
        }
        // The floor: the same timer for as long, with nothing else running.
        const double floor = LongestTickGap(buildMs, {});
        state.SetIterationTime(double(buildMs) / 1000);
        state.counters["stall_ms"] = stall;
        state.counters["floor_stall_ms"] = floor;
        state.counters["build_ms"] = double(buildMs);
    }
}
BENCHMARK(BM_UiStallWhileBuilding)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The worker answers by signal: an event loop on this thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

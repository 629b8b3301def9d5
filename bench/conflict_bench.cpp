// Sync tools' conflict copies of one item dropped into the memo folder at once while the window
// runs (10,000 of them, all of one second: the worst case for finding free names), until every
// copy is an item and the list shows them all. Each figure comes with a floor of the same run:
//   stall: the longest gap between the ticks of a 5 ms timer on the main thread meanwhile (the
//          goal is no gap over 50 ms); floor: the longest gap of the same timer for as long with
//          nothing else running;
//   total: the time until then; floor: renaming as many files with rename(2) in one loop, the
//          least any renaming of them costs.
// Run it as QT_QPA_PLATFORM=offscreen build/bench/conflict_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

#include "forms/MainWindow.h"
#include "storage/Cp932.h"
#include "widgets/ItemList.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The names of count conflict copies of 買い物 made in one second, each with an id of its own.
QStringList CopyNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(
            QStringLiteral("買い物.sync-conflict-20261215-223636-%1.txt")
                .arg(QString::number(i, 36).toUpper().rightJustified(7, QLatin1Char('0'))));
    return names;
}

// Files of these names made in a folder.
void MakeFiles(const QString& folder, const QStringList& names) {
    QDir().mkpath(folder);
    for (int i = 0; i < names.size(); ++i)
        WriteFile(folder + names[i], "their text " + QByteArray::number(i));
}

// Every file of the names moved from one folder to another.
void MoveAll(const QString& from, const QString& to, const QStringList& names) {
    for (const QString& name : names) {
        if (std::rename(QFile::encodeName(from + name).constData(),
                        QFile::encodeName(to + name).constData()) != 0)
            qFatal("cannot move %s", qPrintable(name));
    }
}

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

void BM_ConflictCopiesDroppedIn(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList copies = CopyNames(count);
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString base = dir.path() + QLatin1Char('/');
        const QString memos = base + QStringLiteral("Penmemo/");
        const QString staging = base + QStringLiteral("staging/");
        QDir().mkpath(memos);
        WriteFile(memos + QStringLiteral("買い物.txt"), "mine");
        MakeFiles(staging, copies);

        MainWindow window(base);
        window.show();
        while (!window.windowHandle()->isExposed())
            QCoreApplication::processEvents();
        auto* const list = window.findChild<ItemList*>(QStringLiteral("itemList"));
        list->count();  // listed, and the folder watched
        QCoreApplication::processEvents();

        MoveAll(staging, memos, copies);
        QElapsedTimer clock;
        clock.start();
        const double stall = LongestTickGap(
            0, [&] { return list->count() == count + 1 || clock.elapsed() > 600000; });
        const qint64 totalMs = clock.elapsed();
        if (list->count() != count + 1 ||
            !QDir(memos).entryList({QStringLiteral("*.sync-conflict-*")}, QDir::Files).isEmpty())
            state.SkipWithError("not every copy became an item");

        // The floors: the timer alone for as long, and the plain renames.
        const double floorStall = LongestTickGap(totalMs, {});
        const QString moved = base + QStringLiteral("moved/");
        QDir().mkpath(moved);
        MakeFiles(staging, copies);
        QElapsedTimer plain;
        plain.start();
        MoveAll(staging, moved, copies);
        const double floorMs = double(plain.nsecsElapsed()) / 1e6;

        state.SetIterationTime(double(totalMs) / 1000);
        state.counters["stall_ms"] = stall;
        state.counters["floor_stall_ms"] = floorStall;
        state.counters["total_ms"] = double(totalMs);
        state.counters["floor_rename_ms"] = floorMs;
        state.counters["total_per_floor"] = double(totalMs) / std::max(floorMs, 0.001);
    }
}
BENCHMARK(BM_ConflictCopiesDroppedIn)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's state and cache folders of this run only.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

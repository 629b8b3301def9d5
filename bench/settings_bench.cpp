// Speed of the settings file at start-up and at close, against a floor measured in the same run:
//  - a settings file of 100 MB (hand-made or damaged: a comment of 100 MB, a section of someone
//    else's keys, or stray keys inside the program's own section), where the start's read is
//    measured against reading the file once and the close's write against copying the file once
//    (reading it and writing the same bytes back with the same atomic write);
//  - the settings file the program itself writes, where the same two floors show what reading
//    and writing only the program's keys costs beyond touching the file at all.
// Each round runs the floor and the step one after the other on the same file; the counter
// "ratio" is the median of the rounds' own ratios step ÷ floor (on a shared machine the times
// swing with the load, the ratios less), "ms" and "floor_ms" the median times.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/Settings.h"

namespace {

constexpr qsizetype kLargeFileBytes = 100 * 1024 * 1024;

// The window's state in the first run.
storage::Settings Designed() {
    storage::Settings settings;
    settings.frame = {201, 169, 210, 201};
    settings.memo = {cp932::Encode(QStringLiteral("ＭＳ Ｐゴシック")), 9, 0, 0,
                     storage::kColorNone};
    settings.lastItem = cp932::Encode(QStringLiteral("メモ1"));
    return settings;
}

enum Shape { kNormal, kComment, kOtherSection, kStrayKeys };

// What fills the 100 MB: line after line, before the program's keys.
QByteArray Filler(Shape shape) {
    QByteArray bytes;
    bytes.reserve(kLargeFileBytes + 128);
    switch (shape) {
        case kComment:
            while (bytes.size() < kLargeFileBytes)
                bytes += "; " + QByteArray(60, '#') + "\r\n";
            break;
        case kOtherSection:
            bytes += "[Other]\r\n";
            for (int i = 0; bytes.size() < kLargeFileBytes; ++i)
                bytes += "Key" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\r\n";
            break;
        case kStrayKeys:
            // The program's own section, full of keys it does not know.
            bytes += cp932::Encode(QStringLiteral("[ﾌｫｰﾑ]\r\n"));
            for (int i = 0; bytes.size() < kLargeFileBytes; ++i)
                bytes += "Stray" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\r\n";
            break;
        case kNormal:
            break;
    }
    return bytes;
}

// A program folder whose settings file holds the filler and then what the close writes.
class SettingsFolder {
public:
    explicit SettingsFolder(Shape shape) : base_(dir_.path() + QLatin1Char('/')) {
        QFile file(storage::SettingsFilePath(base_));
        const QByteArray filler = Filler(shape);
        if (!file.open(QIODevice::WriteOnly) || file.write(filler) != filler.size())
            qFatal("cannot create the settings file");
        file.close();
        storage::SaveSettings(base_, Designed());
        size_ = QFile(storage::SettingsFilePath(base_)).size();
    }

    const QString& base() const { return base_; }
    QString path() const { return storage::SettingsFilePath(base_); }
    qint64 size() const { return size_; }

private:
    QTemporaryDir dir_;
    QString base_;
    qint64 size_ = 0;
};

double Milliseconds(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs floor and step once a round, reports the step's time and the medians.
void RunAgainstFloor(benchmark::State& state, const std::function<void()>& floor,
                     const std::function<void()>& step) {
    std::vector<double> steps, floors, ratios;
    for (auto _ : state) {
        const double floorMs = Milliseconds(floor);
        const double stepMs = Milliseconds(step);
        state.SetIterationTime(stepMs / 1000);
        steps.push_back(stepMs);
        floors.push_back(floorMs);
        ratios.push_back(stepMs / floorMs);
    }
    state.counters["ms"] = Median(steps);
    state.counters["floor_ms"] = Median(floors);
    state.counters["ratio"] = Median(ratios);
}

// The start's read: the values the window applies and the last item, from one reading.
void BM_Start(benchmark::State& state) {
    const SettingsFolder folder(Shape(state.range(0)));
    state.SetLabel(QStringLiteral("%1 bytes").arg(folder.size()).toStdString());
    RunAgainstFloor(
        state, [&] { benchmark::DoNotOptimize(storage::fs::ReadWhole(folder.path())); },
        [&] {
            const storage::LoadedSettings loaded = storage::LoadSettings(folder.base(), {});
            if (loaded.error || loaded.settings.frame.width != 210 ||
                loaded.settings.lastItem.isEmpty())
                state.SkipWithError("settings not read");
        });
}

// The close's write: every value the close keeps, in one write of the file.
void BM_Close(benchmark::State& state) {
    const SettingsFolder folder(Shape(state.range(0)));
    state.SetLabel(QStringLiteral("%1 bytes").arg(folder.size()).toStdString());
    storage::Settings settings = Designed();
    RunAgainstFloor(
        state,
        [&] {
            const std::optional<QByteArray> bytes = storage::fs::ReadWhole(folder.path());
            if (!bytes ||
                storage::fs::WriteAtomically(folder.path(), *bytes) != storage::fs::WriteResult::Ok)
                state.SkipWithError("cannot copy the settings file");
        },
        [&] {
            ++settings.frame.left;
            storage::SaveSettings(folder.base(), settings);
        });
}

#define LARGE_SHAPES         \
    ->ArgName("shape")       \
        ->Arg(kComment)      \
        ->Arg(kOtherSection) \
        ->Arg(kStrayKeys)    \
        ->UseManualTime()    \
        ->Unit(benchmark::kMillisecond)

// The file the program writes itself, then the three large shapes.
BENCHMARK(BM_Start)->ArgName("shape")->Arg(kNormal)->UseManualTime()->Iterations(500);
BENCHMARK(BM_Close)->ArgName("shape")->Arg(kNormal)->UseManualTime()->Iterations(50);
BENCHMARK(BM_Start) LARGE_SHAPES->Iterations(7);
BENCHMARK(BM_Close) LARGE_SHAPES->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

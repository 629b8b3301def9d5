// Speed of the item files and the code page 932 conversion on large inputs: a memo folder of
// 10,000 items and a 10 MB item text; the cost of a save's syncs for a small and a large item.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "storage/Cp932.h"
#include "storage/FileSystem.h"
#include "storage/ItemFiles.h"

namespace {

constexpr int kItemCount = 10000;
constexpr qsizetype kTextBytes = 10 * 1024 * 1024;

// A program folder whose memo folder holds メモ1 … メモ10000, made once for all runs.
const QString& ManyItemsFolder() {
    static QTemporaryDir dir;
    static const QString base = [] {
        const QString memo = dir.path() + QStringLiteral("/Penmemo");
        QDir().mkpath(memo);
        for (int i = 1; i <= kItemCount; ++i) {
            QFile file(memo + QStringLiteral("/メモ%1.txt").arg(i));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create %s", qPrintable(file.fileName()));
        }
        return dir.path() + QLatin1Char('/');
    }();
    return base;
}

// About 10 MB of Japanese and ASCII text with CR LF line breaks, in code page 932.
const QByteArray& LargeText() {
    static const QByteArray bytes = [] {
        const QByteArray line = cp932::Encode(
            QStringLiteral("今日の予定: 10時 会議 (Penoka 1.0)、ﾒﾓを整理する。～①ⅰ\r\n"));
        QByteArray text;
        text.reserve(kTextBytes + line.size());
        while (text.size() < kTextBytes)
            text.append(line);
        return text;
    }();
    return bytes;
}

// A program folder with one item "large" that holds LargeText().
const QString& LargeItemFolder() {
    static QTemporaryDir dir;
    static const QString base = [] {
        const QString base = dir.path() + QLatin1Char('/');
        storage::EnsureMemoFolder(base);
        storage::WriteItemText(base, "large", {LargeText(), {}});
        return base;
    }();
    return base;
}

void BM_ListItemNames(benchmark::State& state) {
    const QString& base = ManyItemsFolder();
    for (auto _ : state) {
        const QList<storage::ItemName> names = storage::ListItemNames(base);
        if (names.size() != kItemCount)
            state.SkipWithError("wrong number of names");
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_ListItemNames)->Unit(benchmark::kMillisecond);

void BM_ListItemNameTexts(benchmark::State& state) {
    const QString& base = ManyItemsFolder();
    for (auto _ : state) {
        const QStringList names = storage::ListItemNameTexts(base);
        if (names.size() != kItemCount)
            state.SkipWithError("wrong number of names");
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_ListItemNameTexts)->Unit(benchmark::kMillisecond);

// As the add command takes it: the numbers of the list's default names, then the folder asked
// from the first gap.
void BM_NextDefaultItemName(benchmark::State& state) {
    const QString& base = ManyItemsFolder();
    const QStringList listed = storage::ListItemNameTexts(base);
    const storage::ItemName expected = cp932::Encode(u"メモ10001");
    for (auto _ : state) {
        QList<qint64> numbers;
        for (const QString& entry : listed) {
            if (const std::optional<qint64> number = storage::DefaultItemNumber(entry))
                numbers.append(*number);
        }
        const storage::ItemName name = storage::NextDefaultItemName(base, numbers);
        if (name != expected)
            state.SkipWithError("wrong name");
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_NextDefaultItemName)->Unit(benchmark::kMillisecond);

void BM_ReadItemText(benchmark::State& state) {
    const QString& base = LargeItemFolder();
    for (auto _ : state) {
        const storage::ItemText text = storage::ReadItemText(base, "large");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * LargeText().size());
}
BENCHMARK(BM_ReadItemText)->Unit(benchmark::kMillisecond);

void BM_WriteItemText(benchmark::State& state) {
    const QString& base = LargeItemFolder();
    const storage::ItemText content{LargeText(), {}};
    for (auto _ : state)
        storage::WriteItemText(base, "large", content);
    state.SetBytesProcessed(state.iterations() * LargeText().size());
}
BENCHMARK(BM_WriteItemText)->Unit(benchmark::kMillisecond);

// A load that records what the memo's text is based on: the read of BM_ReadItemText (its floor)
// and a hash of the bytes.
void BM_LoadItemFile(benchmark::State& state) {
    const QString& base = LargeItemFolder();
    for (auto _ : state) {
        const storage::LoadedItemFile loaded = storage::LoadItemFile(base, "large");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * LargeText().size());
}
BENCHMARK(BM_LoadItemFile)->Unit(benchmark::kMillisecond);

// The comparison of the item shown with its file, when the folder watch reports it or before a
// save. Settled and unchanged it is a look at the file's stamp: its floor is one stat of the file
// (BM_StampOf). Not settled, the bytes are read and hashed: its floor is BM_ReadItemText.
void BM_StampOf(benchmark::State& state) {
    const QString path = storage::ItemFilePath(LargeItemFolder(), "large");
    for (auto _ : state)
        benchmark::DoNotOptimize(storage::fs::StampOf(path));
}
BENCHMARK(BM_StampOf)->Unit(benchmark::kMicrosecond);

void BM_CheckItemFile(benchmark::State& state) {
    const bool settled = state.range(0) != 0;
    const QString& base = LargeItemFolder();
    storage::ItemFileRecord record = storage::LoadItemFile(base, "large").record;
    record.settled = settled;
    for (auto _ : state) {
        const storage::ItemFileCheck check = storage::CheckItemFile(base, "large", record);
        if (check.result != storage::ItemFileCheck::Result::Same)
            state.SkipWithError("the file counts as changed");
        benchmark::DoNotOptimize(check);
    }
}
BENCHMARK(BM_CheckItemFile)->ArgName("settled")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The listing's floor: the memo folder's entries as text, without a look at what they are.
void BM_ForEachEntryNameText(benchmark::State& state) {
    const QString memo = storage::MemoFolderPath(ManyItemsFolder());
    for (auto _ : state) {
        qsizetype count = 0;
        storage::fs::ForEachEntryNameText(memo, storage::fs::EntryKind::RegularFile,
                                          [&](QStringView) { return ++count, true; });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ForEachEntryNameText)->Unit(benchmark::kMillisecond);

// A save of an item of range(0) bytes on the disk the tests use (the temporary folder): the
// file written, synced and renamed over the old one, and its folder synced. range(1) == 0 leaves
// the folder's sync out: the floor, which shows what that one sync costs.
void BM_SaveItem(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    storage::EnsureMemoFolder(base);
    const QString path = storage::ItemFilePath(base, "save");
    const QByteArray bytes = LargeText().left(state.range(0)).leftJustified(state.range(0), 'x');
    const auto entry =
        state.range(1) != 0 ? storage::fs::FolderEntry::Synced : storage::fs::FolderEntry::Unsynced;
    for (auto _ : state) {
        if (storage::fs::WriteAtomically(path, bytes, entry) != storage::fs::WriteResult::Ok)
            state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SaveItem)
    ->ArgNames({"bytes", "folder_synced"})
    ->ArgsProduct({{2 * 1024, 16 * 1024 * 1024}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const QByteArray& bytes = LargeText();
    for (auto _ : state) {
        const QString text = cp932::Decode(bytes);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    const QString text = cp932::Decode(LargeText());
    for (auto _ : state) {
        const QByteArray bytes = cp932::Encode(text);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * LargeText().size());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_BuildConversionTables(benchmark::State& state) {
    for (auto _ : state)
        cp932::BuildConversionTables();
}
BENCHMARK(BM_BuildConversionTables)->Unit(benchmark::kMillisecond);

// The first conversions of a process, which a start makes when it reads the settings file: a
// short text decoded and encoded in a process of its own (this program with
// kFirstConversionArgument), whose time is measured there. "warm_us" is the same work once more
// in that process, the floor.
constexpr const char* kFirstConversionArgument = "--first-conversion";

// "[ﾌｫｰﾑ]", "Left=201", "[ﾌｫﾝﾄ]", "種類=ＭＳ Ｐゴシック" in code page 932, written out as bytes so
// that nothing converts before the measured conversion.
QByteArrayView ShortText() {
    return "[\xCC\xAB\xB0\xD1]\r\nLeft=201\r\n[\xCC\xAB\xDD\xC4]\r\n"
           "\x8E\xED\x97\xDE=\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E\r\n";
}

// Decodes and encodes ShortText() and returns the nanoseconds it took.
qint64 ConvertShortText() {
    QElapsedTimer timer;
    timer.start();
    const QString text = cp932::Decode(ShortText());
    const QByteArray bytes = cp932::Encode(text);
    benchmark::DoNotOptimize(bytes);
    return timer.nsecsElapsed();
}

int RunFirstConversion() {
    const qint64 first = ConvertShortText();
    const qint64 warm = ConvertShortText();
    std::printf("%lld %lld\n", static_cast<long long>(first), static_cast<long long>(warm));
    return 0;
}

QString g_program;

void BM_FirstConversion(benchmark::State& state) {
    double warmTotal = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(g_program, {QString::fromLatin1(kFirstConversionArgument)});
        long long first = -1;
        long long warm = -1;
        if (!process.waitForFinished(30000) || process.exitCode() != 0 ||
            std::sscanf(process.readAllStandardOutput().constData(), "%lld %lld", &first, &warm) !=
                2) {
            state.SkipWithError("the process of the first conversion failed");
            return;
        }
        state.SetIterationTime(double(first) * 1e-9);
        warmTotal += double(warm) * 1e-3;
    }
    state.counters["warm_us"] = warmTotal / double(state.iterations());
}
BENCHMARK(BM_FirstConversion)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A save of the memo over its item of range(0) bytes, whose last record the save is given, on
// the disk the tests use: range(1) == 0 writes as the program wrote before its check and its
// replacement became one step (the file renamed over the old one; the floor), 1 exchanges the
// new file with the old one and looks at what came out, 2 checks the old file's stamp right
// before the rename (where the file system cannot exchange).
void BM_SaveItemOverItsRecord(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    storage::EnsureMemoFolder(base);
    const storage::ItemText text{
        LargeText().left(state.range(0)).leftJustified(state.range(0), 'x'), {}};
    storage::ItemFileRecord record = storage::SaveItemFile(base, "over", text);
    for (auto _ : state) {
        switch (state.range(1)) {
            case 0:
                record = storage::SaveItemFile(base, "over", text);
                break;
            default: {
                const storage::SavedItemFile saved = storage::SaveItemFileOver(
                    base, "over", text, record,
                    state.range(1) == 1 ? storage::fs::Replacement::Exchange
                                        : storage::fs::Replacement::CheckThenRename);
                if (saved.moved || saved.keptOtherVersion)
                    state.SkipWithError("the save found another version");
                record = saved.record;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * text.text.size());
}
BENCHMARK(BM_SaveItemOverItsRecord)
    ->ArgNames({"bytes", "way"})
    ->ArgsProduct({{2 * 1024, 16 * 1024 * 1024}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kFirstConversionArgument) == 0)
        return RunFirstConversion();
    g_program = QString::fromLocal8Bit(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Typing into the memo with and without the recovery journal: 1,000 key presses at the end of a
// 30 KB memo.
//  - BM_Typing/0: the journal's hooks disconnected (the program as it was without a journal);
//  - BM_Typing/1: the journal as the program runs it (each key hands what it changed to the
//    journal's thread, the sync comes once typing pauses);
//  - BM_Typing/2: the worst case, a pause after every key: the events are processed after each
//    one and, with no delay, every key is also synced to the disk.
//  - BM_BigMemoEditing: slow editing of a 16 MiB memo against a bare QPlainTextEdit.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "forms/MainWindow.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "widgets/MemoEdit.h"
#include "widgets/RecoveryJournal.h"

namespace {

constexpr int kKeys = 1000;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void BM_Typing(benchmark::State& state) {
    const int mode = int(state.range(0));
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QByteArray text;
    while (text.size() < 30 * 1024)
        text += cp932::Encode(QStringLiteral("メモの一行 memo line\r\n"));
    WriteFile(base + QStringLiteral("Penmemo/A.txt"), text);
    WriteFile(base + QStringLiteral("ペノカ.ini"),
              cp932::Encode(QStringLiteral("[項目]\r\n項目名=A\r\n[ﾌｫﾝﾄ]\r\n色=clBlack\r\n"
                                           "[ﾌｫｰﾑ]\r\nBack=clNone\r\n")));
    RecoveryJournal::setDelay(mode == 2 ? 0 : RecoveryJournal::kDefaultDelayMs);
    MainWindow window(base);
    MemoEdit* const memo = window.findChild<MemoEdit*>(QStringLiteral("memo"));
    if (mode == 0)
        QObject::disconnect(memo, nullptr, &window.journal(), nullptr);
    window.show();
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);

    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i) {
            QTest::keyClick(memo, Qt::Key_A);
            if (mode == 2)
                QCoreApplication::processEvents();
        }
        state.PauseTiming();
        // Back to the 30 KB text for the next round, the journal's work done.
        QTextCursor cursor(memo->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, kKeys);
        cursor.removeSelectedText();
        QCoreApplication::processEvents();
        window.journal().finish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    memo->setModified(false);
    window.journal().discard();
    window.journal().finish();
    RecoveryJournal::setDelay(RecoveryJournal::kDefaultDelayMs);
}
BENCHMARK(BM_Typing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

// Slow editing of a 16 MiB memo (past the typing limit, so deleting), one key at a time with the
// events processed after each, as a user pressing a key about every second: each key's time from
// press to the window's work done (the journal's thread finishes before the next key), for the memo
// with its journal and for a bare QPlainTextEdit holding the same text (the floor). Reports the
// worst key of each, their ratio, and the bytes the journal wrote per key beyond its one base.
void BM_BigMemoEditing(benchmark::State& state) {
    constexpr int kEdits = 40;
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QByteArray text;
    const QByteArray line = cp932::Encode(QStringLiteral("メモの一行 memo line\r\n"));
    while (text.size() + line.size() <= 16 * 1024 * 1024)
        text += line;
    WriteFile(base + QStringLiteral("Penmemo/A.txt"), text);
    WriteFile(base + QStringLiteral("ペノカ.ini"),
              cp932::Encode(QStringLiteral("[項目]\r\n項目名=A\r\n[ﾌｫﾝﾄ]\r\n色=clBlack\r\n"
                                           "[ﾌｫｰﾑ]\r\nBack=clNone\r\n")));
    RecoveryJournal::setDelay(0);
    MainWindow window(base);
    MemoEdit* const memo = window.findChild<MemoEdit*>(QStringLiteral("memo"));
    window.show();
    QPlainTextEdit floor;
    const QString decoded = cp932::Decode(text);
    floor.setPlainText(decoded);
    floor.show();

    const auto worstKey = [](QPlainTextEdit* edit, const std::function<void()>& settle) {
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        qint64 worst = 0;
        for (int i = 0; i < kEdits; ++i) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(edit, i % 4 == 3 ? Qt::Key_Z : Qt::Key_Backspace,
                            i % 4 == 3 ? Qt::ControlModifier : Qt::NoModifier);
            QCoreApplication::processEvents();
            const qint64 elapsed = timer.nsecsElapsed();
            worst = qMax(worst, elapsed);
            if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                fprintf(stderr, "key %d %.1f ms\n", i, elapsed / 1e6);
            // The journal's thread done before the next key, as a second between keys allows.
            settle();
        }
        return worst / 1e6;
    };
    const QString journalPath = window.journal().path();

    double worst = 0, floorWorst = 0, bytesPerKey = 0;
    for (auto _ : state) {
        const double floorMs = worstKey(&floor, [] {});
        const double memoMs = worstKey(memo, [&] { window.journal().finish(); });
        const qint64 journalBytes = QFileInfo(journalPath).size();
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            fprintf(stderr, "journal %lld modified %d\n", journalBytes, memo->isModified());
        worst = qMax(worst, memoMs);
        floorWorst = qMax(floorWorst, floorMs);
        bytesPerKey = double(journalBytes - text.size()) / kEdits;
        state.PauseTiming();
        // The item again, as a switch back to it shows it.
        memo->setItemText({text, {}});
        floor.setPlainText(decoded);
        window.journal().finish();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["floor_worst_ms"] = floorWorst;
    state.counters["ratio"] = worst / floorWorst;
    state.counters["journal_bytes_per_key"] = bytesPerKey;
    RecoveryJournal::setDelay(RecoveryJournal::kDefaultDelayMs);
}
BENCHMARK(BM_BigMemoEditing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No box may wait for an answer nobody gives.
    platform::MessageBox::setStandIn(
        [](const platform::MessageBox::Shown&) { return platform::MessageBox::Ok; });
    // The journals go to a state folder of the run.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

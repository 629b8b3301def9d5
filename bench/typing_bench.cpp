// Typing into the memo with and without the recovery journal: 1,000 key presses at the end of a
// 30 KB memo.
//  - BM_Typing/0: the journal's hooks disconnected (the program as it was without a journal);
//  - BM_Typing/1: the journal as the program runs it (each key restarts its timer, the write
//    comes once typing pauses);
//  - BM_Typing/2: the worst case, a pause after every key: the events are processed after each
//    one and, with no delay, every key takes the memo's text and hands a write to the journal's
//    thread.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::MessageBox::setNextAnswer(platform::MessageBox::Ok);
    // The journals go to a state folder of the run.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

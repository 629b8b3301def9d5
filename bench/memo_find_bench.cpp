// Find in a 16 MiB memo, in the memo's own document (its long lines held in pieces): the first
// find after the text is loaded (nothing folded yet) and one step to the next match (the chunks
// folded). Each figure comes with floors of the same run over the same text:
//   a search that folds only letter case, QString::indexOf with Qt::CaseInsensitive over the
//   memo's text as one string (what any find must at least do: look at every character once);
//   QTextDocument::find over the same document, the toolkit's own find.
// Run: QT_QPA_PLATFORM=offscreen ./memo_find_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "storage/Cp932.h"
#include "widgets/MemoEdit.h"
#include "widgets/MemoFinder.h"

namespace {

constexpr qsizetype kMemoBytes = 16 * 1024 * 1024;
using Direction = storage::fold::Direction;

// About 16 MiB (code page 932) of lines of everyday words, with one rare word near the end and
// one long line of several pieces.
QString MemoText() {
    const QStringList words =
        QStringLiteral(
            "今日 明日 予定 会議 買い物 牛乳 パン 電話 連絡 メール 資料 確認 ﾒﾓ "
            "ﾃﾞｰﾀ 東京 駅 電車 10時 猫 犬 病院 ＡＢＣ abc Penoka review TODO memo "
            "ひらがな カタカナ 漢字 整理 旅行 ホテル 予約 切符")
            .split(QLatin1Char(' '));
    QRandomGenerator random(1);
    QString text;
    qsizetype bytes = 0;
    while (bytes < kMemoBytes - 64) {
        const int count = 3 + int(random.bounded(8));
        for (int i = 0; i < count; ++i) {
            const QString& word = words[random.bounded(int(words.size()))];
            text += word;
            text += i + 1 < count ? QStringLiteral(" ") : QStringLiteral("\r\n");
            bytes += cp932::EncodedLength(word) + (i + 1 < count ? 1 : 2);
        }
        if (text.size() > 1000000 && text.size() < 1000100)
            text += QString(20000, QLatin1Char('.')) + QStringLiteral("\r\n");
    }
    text.insert(text.size() - 100, QStringLiteral("ﾍﾟﾉｶ探索"));
    return text;
}

struct Loaded {
    QString text;  // as one string, line breaks as in the file
    MemoEdit memo;
};

Loaded& Memo() {
    static Loaded* loaded = [] {
        auto* l = new Loaded;
        l->text = MemoText();
        l->memo.setItemText({cp932::Encode(l->text), {}});
        return l;
    }();
    return *loaded;
}

const QString kRare = QStringLiteral("ぺのか探索");  // once, near the end
const QString kCommonWord = QStringLiteral("会議");  // everywhere

// The first find after the load, from the start: nothing folded yet.
void BM_FirstFind(benchmark::State& state) {
    QTextDocument* document = Memo().memo.document();
    const QString& query = state.range(0) ? kCommonWord : kRare;
    for (auto _ : state) {
        MemoFinder finder(document);
        const auto found = finder.find(query, 0, Direction::Forward);
        if (!found || found->wrapped)
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FirstFind)->ArgName("common")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One step to the next match once the search has been there: the rare word from the start (the
// whole memo looked at), or the common word from one match to the next.
void BM_FindNext(benchmark::State& state) {
    QTextDocument* document = Memo().memo.document();
    MemoFinder finder(document);
    const bool common = state.range(0) != 0;
    const QString& query = common ? kCommonWord : kRare;
    finder.find(query, 0, Direction::Forward);
    finder.foldAhead(0);
    while (!finder.allFolded())
        QCoreApplication::processEvents();
    int from = 0;
    for (auto _ : state) {
        const auto found = finder.find(query, from, Direction::Forward);
        if (!found)
            state.SkipWithError("no match");
        else if (common)
            from = found->end;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindNext)->ArgName("common")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor: a case-folding search of the memo's text as one string, from the start.
void BM_Floor_CaseInsensitiveIndexOf(benchmark::State& state) {
    const QString& text = Memo().text;
    const QString query = state.range(0) ? kCommonWord : QStringLiteral("ﾍﾟﾉｶ探索");
    for (auto _ : state) {
        const qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive);
        if (at < 0)
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_Floor_CaseInsensitiveIndexOf)
    ->ArgName("common")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Floor: the toolkit's own find over the same document, from the start.
void BM_Floor_DocumentFind(benchmark::State& state) {
    QTextDocument* document = Memo().memo.document();
    const QString query = state.range(0) ? kCommonWord : QStringLiteral("ﾍﾟﾉｶ探索");
    for (auto _ : state) {
        const QTextCursor found = document->find(query, 0);
        if (found.isNull())
            state.SkipWithError("no match");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Floor_DocumentFind)->ArgName("common")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Memo();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

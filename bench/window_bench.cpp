// The main window's speed against what Qt's own widgets need for the same work:
//  - start-up with 10,000 items, up to the window shown with the last item loaded, against a
//    bare window with a combo box of the same names and a plain-text edit of the same text;
//    and its parts: the listing, the sorting, the window with one item;
//  - switching to an item of 10 MB, against QPlainTextEdit::setPlainText of the same text.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

#include "forms/MainWindow.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "widgets/ItemList.h"
#include "widgets/MemoEdit.h"

namespace {

constexpr int kItemCount = 10000;
constexpr qsizetype kBigItemBytes = 10 * 1024 * 1024;

QByteArray Sjis(const QString& text) {
    return cp932::Encode(text);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A program folder with the settings file naming the last item and the memo folder.
class ProgramFolder {
public:
    ProgramFolder() { QDir().mkpath(memoFolder()); }

    QString base() const { return dir_.path() + QLatin1Char('/'); }
    QString memoFolder() const { return base() + QStringLiteral("Penmemo"); }

    void writeItem(const QString& name, const QByteArray& bytes) const {
        WriteFile(memoFolder() + QLatin1Char('/') + name + QStringLiteral(".txt"), bytes);
    }
    void writeSettings(const QString& lastItem) const {
        WriteFile(base() + QStringLiteral("ペノカ.ini"),
                  Sjis(QStringLiteral("[項目]\r\n項目名=%1\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\n"
                                      "ｻｲｽﾞ=9\r\n色=clBlack\r\nStyle=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\n"
                                      "Left=201\r\nTop=169\r\nWidth=210\r\nHeight=201\r\n"
                                      "[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n")
                           .arg(lastItem)));
    }

private:
    QTemporaryDir dir_;
};

QString MemoText() {
    QString text;
    for (int line = 1; line <= 20; ++line)
        text += QStringLiteral("%1行目: ペノカのメモ、買い物と予定 (memo line)\r\n").arg(line);
    return text;
}

QStringList ItemNames() {
    QStringList names;
    for (int i = 1; i <= kItemCount; ++i)
        names.append(i % 3 == 0   ? QStringLiteral("メモ%1").arg(i)
                     : i % 3 == 1 ? QStringLiteral("Item %1").arg(i)
                                  : QStringLiteral("予定%1").arg(i));
    return names;
}

void ShowAndPaint(QWidget& window) {
    window.show();
    while (!window.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

// The window's control of that object name.
template <typename T>
T* Control(const QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// --- Start-up ---------------------------------------------------------------------------------

struct StartupFixture {
    ProgramFolder folder;
    QStringList names = ItemNames();
    QString text = MemoText();

    StartupFixture() {
        const QByteArray bytes = Sjis(text);
        for (const QString& name : names)
            folder.writeItem(name, bytes);
        folder.writeSettings(names.at(kItemCount / 2));
    }
};

StartupFixture& Startup() {
    static StartupFixture fixture;
    return fixture;
}

void BM_StartupWith10000Items(benchmark::State& state) {
    StartupFixture& fixture = Startup();
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(fixture.folder.base());
        ShowAndPaint(*window);
        if (Control<ItemList>(*window, "itemList")->count() != kItemCount ||
            Control<MemoEdit>(*window, "memo")->isModified())
            state.SkipWithError("the window did not start as it should");
        window.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartupWith10000Items)->Unit(benchmark::kMillisecond)->MinTime(3);

// The parts of the start-up, on the same folder: listing the names, sorting them into the list,
// and the window itself with a folder of one item.
void BM_StartupListing(benchmark::State& state) {
    StartupFixture& fixture = Startup();
    for (auto _ : state) {
        const QStringList names = storage::ListItemNameTexts(fixture.folder.base());
        if (names.size() != kItemCount)
            state.SkipWithError("wrong number of names");
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_StartupListing)->Unit(benchmark::kMillisecond);

void BM_StartupSorting(benchmark::State& state) {
    const QStringList names = storage::ListItemNameTexts(Startup().folder.base());
    ItemList list;
    for (auto _ : state) {
        // The list takes the names as the listing hands them over: a list of its own.
        state.PauseTiming();
        QStringList handedOver = names;
        handedOver.detach();
        state.ResumeTiming();
        list.setEntries(std::move(handedOver));
        if (list.count() != kItemCount)
            state.SkipWithError("wrong number of entries");
    }
}
BENCHMARK(BM_StartupSorting)->Unit(benchmark::kMillisecond);

void BM_StartupWithOneItem(benchmark::State& state) {
    ProgramFolder folder;
    folder.writeItem(QStringLiteral("memo"), Sjis(MemoText()));
    folder.writeSettings(QStringLiteral("memo"));
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(folder.base());
        ShowAndPaint(*window);
        if (Control<ItemList>(*window, "itemList")->count() != 1 ||
            Control<MemoEdit>(*window, "memo")->isModified())
            state.SkipWithError("the window did not start as it should");
        window.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartupWithOneItem)->Unit(benchmark::kMillisecond)->MinTime(3);

// The floor: Qt's widgets showing the same names and text, with nothing read from disk.
void BM_StartupFloor(benchmark::State& state) {
    StartupFixture& fixture = Startup();
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->resize(202, 174);
        auto* list = new QComboBox(window.get());
        list->setEditable(true);
        list->setGeometry(4, 32, 195, 20);
        list->addItems(fixture.names);
        auto* memo = new QPlainTextEdit(window.get());
        memo->setGeometry(4, 56, 195, 114);
        memo->setPlainText(fixture.text);
        ShowAndPaint(*window);
        window.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartupFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

// --- Switching to a big item -------------------------------------------------------------------

QByteArray BigItemBytes() {
    const QByteArray line = Sjis(QStringLiteral("大きな項目の一行、ペノカ big item line\r\n"));
    QByteArray bytes;
    bytes.reserve(kBigItemBytes + line.size());
    while (bytes.size() < kBigItemBytes)
        bytes += line;
    return bytes;
}

struct SwitchFixture {
    ProgramFolder folder;
    QByteArray big = BigItemBytes();

    SwitchFixture() {
        folder.writeItem(QStringLiteral("small"), "small");
        folder.writeItem(QStringLiteral("big"), big);
        folder.writeSettings(QStringLiteral("small"));
    }
};

void BM_SwitchTo10MBItem(benchmark::State& state) {
    SwitchFixture fixture;
    MainWindow window(fixture.folder.base());
    ShowAndPaint(window);
    for (auto _ : state) {
        Control<ItemList>(window, "itemList")->setShownText(QStringLiteral("big"));
        window.onItemChosen();
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (Control<MemoEdit>(window, "memo")->itemText().text.size() != fixture.big.size())
            state.SkipWithError("the big item was not loaded");
        Control<ItemList>(window, "itemList")->setShownText(QStringLiteral("small"));
        window.onItemChosen();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fixture.big.size());
}
BENCHMARK(BM_SwitchTo10MBItem)->Unit(benchmark::kMillisecond)->MinTime(3);

// The floor: the same text, already decoded, put into a plain-text edit.
void BM_SwitchFloor(benchmark::State& state) {
    const QString big = cp932::Decode(BigItemBytes());
    QPlainTextEdit memo;
    memo.setGeometry(4, 56, 195, 114);
    memo.setPlainText(QStringLiteral("small"));
    ShowAndPaint(memo);
    for (auto _ : state) {
        memo.setPlainText(big);
        QCoreApplication::processEvents();

        state.PauseTiming();
        memo.setPlainText(QStringLiteral("small"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBigItemBytes);
}
BENCHMARK(BM_SwitchFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::MessageBox::setNextAnswer(platform::MessageBox::Ok);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

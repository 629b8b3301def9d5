// The item commands and loading, against what Qt's own widgets need for the same work:
//  - start-up with 1,000, 10,000 and 100,000 items, against a bare window with a combo box of
//    the same names and a plain-text edit;
//  - adding, deleting the last entry, renaming (until the window shows the new name, and with the
//    check of the list against the folder that follows) and stepping with 1,000, 10,000 and
//    100,000 items, against a combo box of the same names that inserts or removes one entry;
//    the same with 300,000 items; renaming with 100,000 and 300,000 items where the memo folder
//    cannot be watched (the list then checked against a listing of the folder after each rename);
//  - a file made and deleted by another program with 100,000 items, until the list has followed
//    both, against the item list adding and removing one entry;
//  - loading an item of 1 MB, 10 MB and the largest the memo takes, in short lines and in one
//    line, against QPlainTextEdit::setPlainText of the same text with the memo's settings;
//  - the date stamp's check in a memo of 1 and 10 MiB, far beyond the byte limit.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <map>
#include <memory>

#include "forms/ItemDialog.h"
#include "forms/MainWindow.h"
#include "forms/OptionsDialog.h"
#include "platform/FolderWatcher.h"
#include "platform/MessageBox.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "widgets/ItemList.h"
#include "widgets/ItemListFollower.h"
#include "widgets/MemoEdit.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList ItemNames(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(i % 3 == 0   ? QStringLiteral("メモ%1").arg(i)
                     : i % 3 == 1 ? QStringLiteral("Item %1").arg(i)
                                  : QStringLiteral("予定%1").arg(i));
    return names;
}

// A program folder of count items with the settings file naming one in the middle.
struct Folder {
    QTemporaryDir dir;
    QStringList names;

    explicit Folder(int count) : names(ItemNames(count)) {
        const QString memo = base() + QStringLiteral("Penmemo/");
        QDir().mkpath(memo);
        for (const QString& name : std::as_const(names))
            WriteFile(memo + name + QStringLiteral(".txt"), "text");
        WriteFile(base() + QStringLiteral("ペノカ.ini"),
                  cp932::Encode(
                      QStringLiteral("[項目]\r\n項目名=%1\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\n"
                                     "ｻｲｽﾞ=9\r\n色=clBlack\r\nStyle=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\n"
                                     "Left=201\r\nTop=169\r\nWidth=210\r\nHeight=201\r\n"
                                     "[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n")
                          .arg(names.at(count / 2))));
    }
    QString base() const { return dir.path() + QLatin1Char('/'); }
};

Folder& FolderOf(int count) {
    static std::map<int, std::unique_ptr<Folder>> folders;
    std::unique_ptr<Folder>& folder = folders[count];
    if (!folder)
        folder = std::make_unique<Folder>(count);
    return *folder;
}

void ShowAndPaint(QWidget& window) {
    window.show();
    while (!window.windowHandle()->isExposed())
        QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

// The main window, shown; its dialogs are built the first time they are shown.
struct Window {
    MainWindow main;
    ItemList* const itemList;
    explicit Window(const QString& base)
        : main(base), itemList(main.findChild<ItemList*>(QStringLiteral("itemList"))) {
        ShowAndPaint(main);
    }
    // The item dialog, shown once so that it exists.
    ItemDialog& itemDialog() {
        main.findChild<QToolButton*>(QStringLiteral("itemDialogButton"))->click();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<ItemDialog*>(widget))
                return *dialog;
        }
        std::abort();
    }
    // False, with the benchmark stopped, when the window did not start with every item.
    bool started(benchmark::State& state) const {
        if (itemList->count() == state.range(0) && !main.currentItem().isEmpty())
            return true;
        state.SkipWithError("the window did not start with every item listed");
        return false;
    }
};

// --- Start-up ---------------------------------------------------------------------------------

// The window made and shown with the last item loaded and every item listed (the list complete).
void BM_Startup(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    for (auto _ : state) {
        auto window = std::make_unique<Window>(folder.base());
        if (!window->started(state))
            return;
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The window made, shown and painted once with the last item loaded: what the user sees first.
// The list is filled after this painting; the benchmark above includes that.
void BM_StartupFirstPaint(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    int listedBeforePaint = 0;
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(folder.base());
        auto* const list = window->findChild<ItemList*>(QStringLiteral("itemList"));
        window->show();
        while (!window->windowHandle()->isExposed())
            QCoreApplication::processEvents();
        window->repaint();
        state.PauseTiming();
        // The entries QComboBox holds, read without filling the list.
        if (static_cast<QComboBox*>(list)->count() != 0)
            ++listedBeforePaint;
        if (window->currentItem().isEmpty() || list->count() != state.range(0)) {
            state.SkipWithError("the window did not start with every item listed");
            return;
        }
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["listed_before_paint"] = listedBeforePaint;
}

// The floor: a combo box of the same names and a plain-text edit of a short text, shown.
void BM_StartupFloor(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->resize(202, 174);
        auto* list = new QComboBox(window.get());
        list->setEditable(true);
        list->setGeometry(4, 32, 195, 20);
        list->addItems(folder.names);
        auto* memo = new QPlainTextEdit(window.get());
        memo->setGeometry(4, 56, 195, 114);
        memo->setPlainText(QStringLiteral("text"));
        ShowAndPaint(*window);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// --- Commands ---------------------------------------------------------------------------------

void BM_Add(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    Window window(folder.base());
    if (!window.started(state))
        return;
    for (auto _ : state) {
        window.main.run(MainWindow::Command::Add);
        QCoreApplication::processEvents();
    }
    // The added items go again, so that the next run finds the folder as it was.
    const QSet<QString> original(folder.names.cbegin(), folder.names.cend());
    QDir memo(folder.base() + QStringLiteral("Penmemo"));
    for (const QString& file : memo.entryList({QStringLiteral("*.txt")})) {
        if (!original.contains(file.chopped(4)))
            memo.remove(file);
    }
}

void BM_DeleteLastEntry(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    Window window(folder.base());
    if (!window.started(state))
        return;
    const QString name = QStringLiteral("龠最後");
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(folder.base() + QStringLiteral("Penmemo/") + name + QStringLiteral(".txt"), "x");
        window.itemList->addEntry(name);
        window.itemList->selectEntry(window.itemList->findEntry(name));
        window.main.onItemChosen();
        state.ResumeTiming();
        window.main.run(MainWindow::Command::Delete);
        QCoreApplication::processEvents();
        if (window.itemList->findEntry(name) >= 0)
            state.SkipWithError("the entry was not deleted");
    }
}

// Renames the shown item to and fro through the item dialog. shown: until the window has painted
// the new name, with the check of the list against the folder that follows left out of the
// timing; otherwise with that check.
void Rename(benchmark::State& state, bool shown) {
    Folder& folder = FolderOf(int(state.range(0)));
    Window window(folder.base());
    if (!window.started(state))
        return;
    const QString original = cp932::Decode(window.main.currentItem());
    ItemDialog& itemDialog = window.itemDialog();
    auto* const renameEdit = itemDialog.findChild<QLineEdit*>(QStringLiteral("renameEdit"));
    const QString names[] = {QStringLiteral("改名した項目"), original};
    int next = 0;
    for (auto _ : state) {
        renameEdit->setText(names[next]);
        itemDialog.renameToTypedName();
        if (shown) {
            window.main.repaint();
            state.PauseTiming();
        }
        // The count is read after the check.
        if (window.itemList->count() != state.range(0))
            state.SkipWithError("the list lost or gained entries");
        QCoreApplication::processEvents();
        if (shown)
            state.ResumeTiming();
        if (cp932::Decode(window.main.currentItem()) != names[next])
            state.SkipWithError("the name was refused");
        next = 1 - next;
    }
    if (next == 1) {
        renameEdit->setText(original);
        itemDialog.renameToTypedName();
    }
}

void BM_Rename(benchmark::State& state) {
    Rename(state, false);
}

void BM_RenameShown(benchmark::State& state) {
    Rename(state, true);
}

// Renaming where the memo folder cannot be watched: the list is checked against a listing.
void BM_RenameWithoutWatch(benchmark::State& state) {
    platform::FolderWatcher::setMethod(platform::FolderWatcher::Method::None);
    Rename(state, false);
    platform::FolderWatcher::setMethod(platform::FolderWatcher::Method::Best);
}

// Another program makes an item file and deletes it again; the list follows both changes (the
// window's follower told to catch up at once, in place of waiting for the folder to settle).
void BM_OutsideChange(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    Window window(folder.base());
    if (!window.started(state))
        return;
    auto* const follower = window.main.findChild<ItemListFollower*>();
    if (!follower || !follower->isFollowing()) {
        state.SkipWithError("the memo folder is not watched");
        return;
    }
    const QString path = folder.base() + QStringLiteral("Penmemo/外から来た項目.txt");
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(path, "x");
        state.ResumeTiming();
        follower->catchUp();
        state.PauseTiming();
        if (window.itemList->count() != state.range(0) + 1)
            state.SkipWithError("the made file has no entry");
        QFile::remove(path);
        state.ResumeTiming();
        follower->catchUp();
    }
    if (window.itemList->count() != state.range(0))
        state.SkipWithError("the deleted file kept its entry");
}

// The floor: the item list of the same names adds one entry and removes it, found at its sorted
// place.
void BM_OutsideChangeFloor(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    ItemList list;
    list.setEntries(folder.names);
    const QString name = QStringLiteral("外から来た項目");
    for (auto _ : state) {
        list.addEntry(name);
        list.removeEntryNamed(name);
    }
}

void BM_Step(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    Window window(folder.base());
    if (!window.started(state))
        return;
    int direction = 1;
    for (auto _ : state) {
        const int at = window.itemList->selectedEntry();
        if (at == window.itemList->count() - 1 && direction > 0)
            direction = -1;
        else if (at == 0 && direction < 0)
            direction = 1;
        QKeyEvent release(QEvent::KeyRelease, direction > 0 ? Qt::Key_Down : Qt::Key_Up,
                          Qt::ControlModifier);
        window.main.onKeyRelease(&release);
        QCoreApplication::processEvents();
    }
}

// The floor: a combo box of the same names, sorted, that takes one entry in at its place and
// lets it go again.
void BM_CommandFloor(benchmark::State& state) {
    Folder& folder = FolderOf(int(state.range(0)));
    QStringList sorted = folder.names;
    sorted.sort(Qt::CaseInsensitive);
    QComboBox list;
    list.setEditable(true);
    list.setModel(new QStringListModel(sorted, &list));
    QPlainTextEdit memo;
    ShowAndPaint(list);
    const QString name = QStringLiteral("改名した項目");
    for (auto _ : state) {
        const auto at = std::lower_bound(sorted.cbegin(), sorted.cend(), name,
                                         [](const QString& a, const QString& b) {
                                             return a.compare(b, Qt::CaseInsensitive) < 0;
                                         }) -
                        sorted.cbegin();
        list.insertItem(int(at), name);
        list.setEditText(name);
        memo.setPlainText(QStringLiteral("text"));
        QCoreApplication::processEvents();
        list.removeItem(int(at));
        QCoreApplication::processEvents();
    }
}

#define ITEM_COUNTS ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Startup) ITEM_COUNTS;
BENCHMARK(BM_StartupFirstPaint) ITEM_COUNTS;
BENCHMARK(BM_StartupFloor) ITEM_COUNTS;
BENCHMARK(BM_Add) ITEM_COUNTS;
BENCHMARK(BM_DeleteLastEntry) ITEM_COUNTS;
BENCHMARK(BM_Rename) ITEM_COUNTS;
BENCHMARK(BM_RenameShown) ITEM_COUNTS;
BENCHMARK(BM_Step) ITEM_COUNTS;
BENCHMARK(BM_CommandFloor) ITEM_COUNTS;
BENCHMARK(BM_RenameWithoutWatch)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
#define MOST_ITEMS ->Arg(300000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Add) MOST_ITEMS;
BENCHMARK(BM_DeleteLastEntry) MOST_ITEMS;
BENCHMARK(BM_Rename) MOST_ITEMS;
BENCHMARK(BM_RenameShown) MOST_ITEMS;
BENCHMARK(BM_Step) MOST_ITEMS;
BENCHMARK(BM_CommandFloor) MOST_ITEMS;
BENCHMARK(BM_OutsideChange)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutsideChangeFloor)->Arg(100000)->Unit(benchmark::kMicrosecond);

// --- Loading ----------------------------------------------------------------------------------

enum Shape { kShortLines = 0, kOneLine = 1, kOneLineAscii = 2, kOneLineJapanese = 3 };

// About size bytes of Japanese and ASCII text in code page 932, in short lines or in one line
// (words, ASCII letters without a space, or Japanese without a space).
QByteArray LoadText(qsizetype size, int shape) {
    static const QString kPieces[] = {QStringLiteral("大きな項目の一行、ペノカ big item\r\n"),
                                      QStringLiteral("大きな項目の一行、ペノカ big item "),
                                      QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                                      QStringLiteral("大きな項目の一行ペノカ")};
    const QByteArray piece = cp932::Encode(kPieces[shape]);
    QByteArray bytes;
    bytes.reserve(size + piece.size());
    while (bytes.size() + piece.size() <= size)
        bytes += piece;
    return bytes;
}

qsizetype SizeOf(int64_t megabytes) {
    return megabytes == 0 ? qsizetype(storage::kMaxItemFileBytes) : qsizetype(megabytes) << 20;
}

void BM_Load(benchmark::State& state) {
    const QByteArray bytes = LoadText(SizeOf(state.range(0)), int(state.range(1)));
    MemoEdit memo;
    memo.setGeometry(4, 56, 195, 114);
    ShowAndPaint(memo);
    for (auto _ : state) {
        memo.setItemText({bytes, {}});
        memo.repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        memo.setItemText({"small", {}});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The floor: the text as the memo decodes it, into a plain-text edit with the memo's settings:
// its font (the Japanese font that stands in for the designed one), wrapping and tab stops.
void BM_LoadFloor(benchmark::State& state) {
    const QString text = cp932::Decode(LoadText(SizeOf(state.range(0)), int(state.range(1))));
    const MemoEdit settings;
    QPlainTextEdit memo;
    memo.setFont(settings.font());
    memo.setLineWrapMode(settings.lineWrapMode());
    memo.setWordWrapMode(settings.wordWrapMode());
    memo.setTabStopDistance(settings.tabStopDistance());
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo.setGeometry(4, 56, 195, 114);
    if (QFontInfo(memo.font()).family() != QFontInfo(settings.font()).family()) {
        state.SkipWithError("the floor does not show the memo's font");
        return;
    }
    ShowAndPaint(memo);
    for (auto _ : state) {
        memo.setPlainText(text);
        memo.repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        memo.setPlainText(QStringLiteral("small"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Whether a date stamp fits, in a memo of size MiB of short lines with one character deleted
// after the load (so that its bytes are no longer those loaded): far beyond the byte limit, the
// answer needs no count of the bytes.
void BM_StampRefused(benchmark::State& state) {
    MemoEdit memo;
    memo.setItemText({LoadText(SizeOf(state.range(0)), kShortLines), {}});
    QTextCursor cursor = memo.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.deletePreviousChar();
    memo.setTextCursor(cursor);
    const QString stamp = QStringLiteral("26/12/15(火)");
    for (auto _ : state) {
        if (memo.fitsWhole(stamp))
            state.SkipWithError("the stamp was taken");
    }
}
BENCHMARK(BM_StampRefused)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Sizes in MiB (0: the largest the memo takes), then the shape. The widget alone takes minutes
// for a line of a megabyte, so the floor is short lines of the same size.
#define FLOOR_SIZES                     \
    ->Args({1, kShortLines})            \
        ->Args({10, kShortLines})       \
        ->Args({0, kShortLines})        \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(1)
#define LOAD_SIZES                     \
    FLOOR_SIZES->Args({1, kOneLine})   \
        ->Args({10, kOneLine})         \
        ->Args({0, kOneLine})          \
        ->Args({1, kOneLineAscii})     \
        ->Args({10, kOneLineAscii})    \
        ->Args({0, kOneLineAscii})     \
        ->Args({1, kOneLineJapanese})  \
        ->Args({10, kOneLineJapanese}) \
        ->Args({0, kOneLineJapanese})
BENCHMARK(BM_Load) LOAD_SIZES;
BENCHMARK(BM_LoadFloor) FLOOR_SIZES;

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No box may wait for an answer nobody gives.
    platform::MessageBox::setStandIn(
        [](const platform::MessageBox::Shown&) { return platform::MessageBox::Ok; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The search across all items: Ctrl+Shift+F, typing, the lines found, Up, Down, Enter and Escape,
// with real files, the real window and the index on its thread.

#include <QClipboard>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QTextBlock>

#include <sys/stat.h>

#include "forms/SearchDialog.h"
#include "forms/WindowFixture.h"
#include "search/SearchIndex.h"
#include "session/ItemSession.h"
#include "widgets/SearchResultList.h"

namespace {

class SearchTest : public WindowTest {
protected:
    // Ctrl+Shift+F as the fingers press it, in the memo.
    void pressSearchKeys() {
        memo()->setFocus();
        QTest::keyPress(memo(), Qt::Key_Control);
        QTest::keyPress(memo(), Qt::Key_Shift, Qt::ControlModifier);
        QTest::keyPress(memo(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(memo(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(memo(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(memo(), Qt::Key_Control, Qt::ControlModifier);
    }

    SearchDialog* dialog() const { return window->searchDialog(); }
    QLineEdit* field() const { return Child<QLineEdit>(*dialog(), "searchField"); }
    SearchResultList* results() const { return Child<SearchResultList>(*dialog(), "resultList"); }

    // Opens the search and types the query into its field.
    void search(const QString& query) {
        pressSearchKeys();
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }));
        field()->clear();
        type(field(), query);
    }

    // The rows the search shows once it has answered the field's text, as "item: line".
    QStringList rowsOnceAnswered() const {
        const bool answered = QTest::qWaitFor(
            [&] { return !dialog()->waiting() && !dialog()->countText().isEmpty(); }, 30000);
        EXPECT_TRUE(answered) << "no answer: " << dialog()->countText().toStdString();
        QStringList rows;
        const QAbstractItemModel& model = *results()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(model.index(row, 0).data().toString());
        return rows;
    }

    static void pressAndRelease(QWidget* widget, Qt::Key key) {
        QTest::keyPress(widget, key);
        QTest::keyRelease(widget, key);
    }

    // Types text of any script at the end of the memo.
    void typeAtEnd(const QString& text) {
        memo()->setFocus();
        memo()->moveCursor(QTextCursor::End);
        type(memo(), text);
    }

    QString selectedInMemo() const { return memo()->textCursor().selectedText(); }
};

TEST_F(SearchTest, EnterOpensTheLinesItemWithTheMatchSelectedAndSavesTheMemoLeftBehind) {
    writeItems(
        {{"A", "alpha\r\nthe 会議 of A"}, {"B", "beta"}, {"C", "gamma\r\n\r\nＦｕｌｌ 会議"}});
    writeSettings("B");
    start();
    typeIntoMemo(QStringLiteral(" edited"));

    search(QStringLiteral("かいぎ"));  // kana: no match; the kanji next
    EXPECT_EQ(rowsOnceAnswered(), QStringList{});
    EXPECT_EQ(dialog()->countText(), QStringLiteral("見つかりません"));
    field()->clear();
    type(field(), QStringLiteral("会議"));
    EXPECT_EQ(rowsOnceAnswered(), (QStringList{"A: the 会議 of A", "C: Ｆｕｌｌ 会議"}));
    EXPECT_EQ(dialog()->countText(), QStringLiteral("2 件"));
    ASSERT_TRUE(results()->currentResult().has_value());
    EXPECT_EQ(results()->currentResult()->item, "A");  // the first one selected
    pressAndRelease(field(), Qt::Key_Down);
    pressAndRelease(field(), Qt::Key_Down);  // stays at the end
    EXPECT_EQ(results()->currentResult()->item, "C");
    pressAndRelease(field(), Qt::Key_Up);
    pressAndRelease(field(), Qt::Key_Down);
    pressAndRelease(field(), Qt::Key_Return);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog()->isVisible(); }));
    EXPECT_EQ(currentItem(), QStringLiteral("C"));
    EXPECT_EQ(shownText(), QStringLiteral("C"));
    EXPECT_EQ(itemBytes("B"), Sjis("beta edited"));
    EXPECT_EQ(selectedInMemo(), QStringLiteral("会議"));
    EXPECT_EQ(memo()->textCursor().selectionStart(), 12);  // line 3, after "Ｆｕｌｌ "
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo()->hasFocus(); }));
    EXPECT_FALSE(memo()->isModified());
}

// The memo's text that is not saved yet is what the search finds for the item shown; Escape
// closes the search and leaves the memo as it was, unsaved.
TEST_F(SearchTest, UnsavedTextIsFoundAndEscapeClosesWithoutSwitching) {
    writeItems({{"A", "a cat"}, {"B", "beta"}});
    writeSettings("B");
    start();
    typeAtEnd(QStringLiteral(" 猫のこと"));
    memo()->moveCursor(QTextCursor::Start);

    search(QStringLiteral("猫"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"B: beta 猫のこと"});
    pressAndRelease(field(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog()->isVisible(); }));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(itemBytes("B"), Sjis("beta"));
    EXPECT_TRUE(memo()->isModified());
    EXPECT_EQ(selectedInMemo(), QString());

    // Typed on since: the search finds the newer text, and the older is gone.
    typeAtEnd(QStringLiteral(" 犬"));
    search(QStringLiteral("犬"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"B: beta 猫のこと 犬"});
    field()->clear();
    type(field(), QStringLiteral("cat"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: a cat"});
}

// Lines longer than the memo holds in one piece count as one line each: the result of a line
// after such a line selects its own match, and unsaved text across a piece's end is found.
TEST_F(SearchTest, LongLinesAreOneLineForTheResultsAndTheUnsavedText) {
    const QByteArray longLine(5000, 'x');
    // The word crosses the end of the long line's first piece.
    const QByteArray acrossPieces = QByteArray(MemoEdit::kPieceLength - 2, 'y') + Sjis("みかん");
    folder().writeItem(QStringLiteral("L"), longLine + "\r\nABC\r\nabc on line three");
    folder().writeItem(QStringLiteral("M"), acrossPieces);
    writeSettings("M");
    start();
    typeAtEnd(QStringLiteral(" 未保存"));

    search(QStringLiteral("みかん 未保存"));
    EXPECT_EQ(rowsOnceAnswered().size(), 1);
    ASSERT_TRUE(results()->currentResult().has_value());
    EXPECT_EQ(results()->currentResult()->item, "M");

    field()->clear();
    type(field(), QStringLiteral("abc"));
    EXPECT_EQ(rowsOnceAnswered(), (QStringList{"L: ABC", "L: abc on line three"}));
    pressAndRelease(field(), Qt::Key_Down);
    pressAndRelease(field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog()->isVisible(); }));
    EXPECT_EQ(currentItem(), QStringLiteral("L"));
    EXPECT_EQ(selectedInMemo(), QStringLiteral("abc"));
    EXPECT_EQ(memo()->textCursor().block().text(), QStringLiteral("abc on line three"));
}

// A query pasted with a line break at its end (a line copied whole) finds the text before it.
TEST_F(SearchTest, AQueryPastedWithALineBreakAtItsEndFindsTheTextBefore) {
    writeItems({{"A", "りんご\r\nみかん"}, {"B", "beta"}});
    writeSettings("B");
    start();
    search(QString());
    QApplication::clipboard()->setText(QStringLiteral("みかん\r\n"));
    QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: みかん"});
}

// What a Japanese reader takes for the same text is found, and the selection covers the
// characters of the memo's own text.
TEST_F(SearchTest, FoldedFormsAreFoundAndSelectedAsTheyAreWritten) {
    struct Case {
        const char* query;
        QStringList rows;
        const char* selected;  // in the first row's item, once opened
    };
    const Case cases[] = {
        {"めも", {"x: 半角のﾒﾓ abc", "y: カタカナのメモ", "z: ひらがなのめも"}, "ﾒﾓ"},
        {"abc", {"w: 全角のＡＢＣ", "x: 半角のﾒﾓ abc"}, "ＡＢＣ"},
        {"ＧＡ", {"v: ｶﾞ and ga"}, "ga"},
        {"が", {"v: ｶﾞ and ga", "z: ひらがなのめも"}, "ｶﾞ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        fresh();
        writeItems({{"v", "ｶﾞ and ga"},
                    {"w", "全角のＡＢＣ"},
                    {"x", "半角のﾒﾓ abc"},
                    {"y", "カタカナのメモ"},
                    {"z", "ひらがなのめも"}});
        writeSettings("z");
        start();
        search(QString::fromUtf8(c.query));
        EXPECT_EQ(rowsOnceAnswered(), c.rows);
        pressAndRelease(field(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog()->isVisible(); }));
        EXPECT_EQ(selectedInMemo(), QString::fromUtf8(c.selected));
    }
}

// A file that cannot be read (one too large for a memo) is left out and counted; the search goes
// on with the others. A FIFO is no item at all: neither searched nor counted.
TEST_F(SearchTest, FilesThatCannotBeReadAreSkippedAndCounted) {
    writeItems({{"A", "readable 猫"}});
    {
        QFile large(itemPath("large"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(storage::kMaxItemFileBytes + 1));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(itemPath("pipe")).constData(), 0644), 0);
    writeSettings("A");
    start();
    search(QStringLiteral("猫"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: readable 猫"});
    EXPECT_EQ(dialog()->countText(), QStringLiteral("1 件（読めないﾌｧｲﾙ 1 件）"));
}

// Nothing of the search is made at start-up: the index file appears with the first search.
TEST_F(SearchTest, TheIndexIsMadeByTheFirstSearchNotByTheStart) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    const QString index = search::IndexPath(folder().base());
    QFile::remove(index);
    start();
    EXPECT_TRUE(window->requestClose());
    EXPECT_FALSE(QFileInfo::exists(index));
    EXPECT_EQ(window->searchDialog(), nullptr);

    window.reset();
    start();
    search(QStringLiteral("alp"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: alpha"});
    EXPECT_TRUE(QFileInfo::exists(index));
}

// A save reaches the index: the text saved is found, the text it replaced no more; a renamed
// item is found under its new name, a deleted one not at all.
TEST_F(SearchTest, SavesRenamesAndDeletionsReachTheIndex) {
    writeItems({{"A", "old words"}, {"B", "beta"}});
    writeSettings("A");
    start();
    search(QStringLiteral("words"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: old words"});
    pressAndRelease(field(), Qt::Key_Escape);

    memo()->selectAll();
    type(memo(), QStringLiteral("new words"));
    window->run(MainWindow::Command::NextItem);  // saves A (and selects A, shown but unselected)
    ASSERT_EQ(itemBytes("A"), Sjis("new words"));
    search(QStringLiteral("words"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: new words"});
    pressAndRelease(field(), Qt::Key_Escape);

    ASSERT_EQ(currentItem(), QStringLiteral("A"));
    window->session().renameCurrentItem(Sjis("R"));
    search(QStringLiteral("words"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"R: new words"});
    pressAndRelease(field(), Qt::Key_Escape);

    window->run(MainWindow::Command::Delete);
    ASSERT_FALSE(itemExists("R"));
    search(QStringLiteral("words"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{});
    field()->clear();
    type(field(), QStringLiteral("beta"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"B: beta"});
}

// Files changed by another program reach the index when the window is told of them, as the
// folder's watcher tells it.
TEST_F(SearchTest, ChangesMadeOutsideReachTheIndex) {
    writeItems({{"A", "alpha"}, {"B", "beta"}});
    writeSettings("A");
    start();
    search(QStringLiteral("gamma"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{});
    pressAndRelease(field(), Qt::Key_Escape);

    writeItems({{"B", "beta and gamma"}, {"N", "new gamma"}});
    window->itemsChangedOutside({"B", "N"});
    search(QStringLiteral("gamma"));
    EXPECT_EQ(rowsOnceAnswered(), (QStringList{"B: beta and gamma", "N: new gamma"}));
    pressAndRelease(field(), Qt::Key_Escape);

    ASSERT_TRUE(QFile::remove(itemPath("N")));
    window->itemsChangedOutside({"N"});
    search(QStringLiteral("gamma"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"B: beta and gamma"});
    pressAndRelease(field(), Qt::Key_Escape);

    // Told by the folder's watcher: once the list has followed the folder, so has the index.
    writeItems({{"W", "watched gamma"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries().contains(QStringLiteral("W")); }, 10000));
    search(QStringLiteral("gamma"));
    EXPECT_EQ(rowsOnceAnswered(), (QStringList{"B: beta and gamma", "W: watched gamma"}));
}

// The lines shown follow what other programs do to the items while the search is open: the
// lines of an item deleted or renamed go, and Enter never opens an item that is gone.
TEST_F(SearchTest, TheLinesShownFollowItemsDeletedOrRenamedOutside) {
    writeItems({{"A", "alpha gamma"}, {"B", "beta gamma"}, {"C", "gamma of C"}});
    writeSettings("B");
    start();
    search(QStringLiteral("gamma"));
    ASSERT_EQ(rowsOnceAnswered(),
              (QStringList{"A: alpha gamma", "B: beta gamma", "C: gamma of C"}));

    // Enter on the row of an item deleted a moment ago, before the program has heard of it.
    ASSERT_TRUE(QFile::remove(itemPath("A")));
    ASSERT_EQ(results()->currentResult()->item, "A");
    pressAndRelease(field(), Qt::Key_Return);
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog()->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return rowsOnceAnswered() == QStringList{"B: beta gamma", "C: gamma of C"};
    })) << rowsOnceAnswered().join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(QFile::rename(itemPath("C"), folder().base() + "/Penmemo/D.txt"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return rowsOnceAnswered() == QStringList{"B: beta gamma", "D: gamma of C"};
        },
        10000))
        << rowsOnceAnswered().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxTexts(), QStringList{});
}

// Unsaved text of the item shown stays found while another program touches its file, rewrites it
// with the same bytes or deletes it.
TEST_F(SearchTest, UnsavedTextStaysFoundWhateverHappensToItsFile) {
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"touched",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                          QFileDevice::FileModificationTime));
         }},
        {"rewritten with its bytes",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("beta");
         }},
        {"deleted", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        fresh();
        writeItems({{"A", "alpha"}, {"B", "beta"}});
        writeSettings("B");
        start();
        typeAtEnd(QStringLiteral(" 猫"));
        search(QStringLiteral("猫"));
        ASSERT_EQ(rowsOnceAnswered(), QStringList{"B: beta 猫"});
        pressAndRelease(field(), Qt::Key_Escape);

        change(itemPath("B"));
        window->itemsChangedOutside({"B"});
        search(QStringLiteral("猫"));
        EXPECT_EQ(rowsOnceAnswered(), QStringList{"B: beta 猫"});
        pressAndRelease(field(), Qt::Key_Escape);
    }
}

// An index that cannot be made is reported in the search, and the search works once it can:
// the items are read again and the memo's unsaved text handed over again.
TEST_F(SearchTest, AnIndexThatFailedIsMadeAgainByTheNextSearch) {
    writeItems({{"A", "alpha"}, {"B", "beta"}});
    writeSettings("A");
    const QString index = search::IndexPath(folder().base());
    ASSERT_TRUE(QDir().mkpath(index));  // a folder where the file should be
    start();
    typeAtEnd(QStringLiteral(" 猫"));
    search(QStringLiteral("猫"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog()->waiting(); }));
    EXPECT_TRUE(dialog()->countText().contains(index)) << dialog()->countText().toStdString();

    ASSERT_TRUE(QDir(index).removeRecursively());
    field()->clear();
    type(field(), QStringLiteral("猫"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"A: alpha 猫"});
    field()->clear();
    type(field(), QStringLiteral("beta"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"B: beta"});
}

// A held Enter chooses once, and none of its repeats reaches the memo that takes the focus.
TEST_F(SearchTest, AHeldEnterChoosesOnceAndTypesNothing) {
    for (const HeldKeyReport report : {HeldKeyReport::AsPairs, HeldKeyReport::AsPresses}) {
        SCOPED_TRACE(report == HeldKeyReport::AsPairs ? "as pairs" : "as presses");
        fresh();
        writeItems({{"A", "alpha"}, {"B", "beta"}});
        writeSettings("B");
        start();
        search(QStringLiteral("alpha"));
        ASSERT_EQ(rowsOnceAnswered(), QStringList{"A: alpha"});
        holdKey(field(), Qt::Key_Return, Qt::NoModifier, 12, report);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog()->isVisible(); }));
        EXPECT_EQ(currentItem(), QStringLiteral("A"));
        EXPECT_EQ(memoText(), QStringLiteral("alpha"));
        EXPECT_FALSE(memo()->isModified());
        EXPECT_EQ(selectedInMemo(), QStringLiteral("alpha"));
    }
}

// --- Ten thousand items ----------------------------------------------------------------------

// A program folder of 10,000 items, made once for the suite; one of them holds a rare word.
class ManyItemsSearchTest : public SearchTest {
protected:
    static constexpr int kItems = 10000;
    static inline std::unique_ptr<QTemporaryDir> many;

    static void SetUpTestSuite() {
        many = std::make_unique<QTemporaryDir>();
        const QString memoFolder = many->path() + QStringLiteral("/Penmemo/");
        ASSERT_TRUE(QDir().mkpath(memoFolder));

        for (int i = 0; i < kItems; ++i) {
            QFile file(memoFolder + QStringLiteral("note%1.txt").arg(i, 5, 10, QLatin1Char('0')));
            QByteArray text = Sjis("今日の予定\r\n買い物と会議\r\n");
            if (i == 7777)
                text += Sjis("ここに珍しい言葉ペノカ探索がある\r\n");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(text), text.size());
        }
    }
    static void TearDownTestSuite() { many.reset(); }
};

TEST_F(ManyItemsSearchTest, AWordInOneOfTenThousandItemsIsFoundAndOpened) {
    writeSettings("note00000");
    const QString settings = many->path() + QStringLiteral("/ペノカ.ini");
    QFile::remove(settings);
    ASSERT_TRUE(QFile::copy(folder().settingsPath(), settings));
    window = std::make_unique<MainWindow>(many->path());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(itemList()->count(), kItems) << boxTexts().join(" / ").toStdString();
    search(QStringLiteral("ぺのかたんさく"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{});  // kana does not fold into kanji
    field()->clear();
    type(field(), QStringLiteral("ﾍﾟﾉｶ探索"));
    EXPECT_EQ(rowsOnceAnswered(), QStringList{"note07777: ここに珍しい言葉ペノカ探索がある"});
    pressAndRelease(field(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog()->isVisible(); }));
    EXPECT_EQ(currentItem(), QStringLiteral("note07777"));
    EXPECT_EQ(selectedInMemo(), QStringLiteral("ペノカ探索"));

    // A common word: the lines of the first items in the list's order, no more than the limit.
    search(QStringLiteral("会議"));
    const QStringList rows = rowsOnceAnswered();
    ASSERT_EQ(rows.size(), SearchDialog::kLineLimit) << rows.join(" / ").toStdString();
    EXPECT_EQ(rows.first(), QStringLiteral("note00000: 買い物と会議"));
    EXPECT_EQ(dialog()->countText(), QStringLiteral("1000 件以上"));
}

}  // namespace

// The recovery journal of the main window: written as the memo is edited, removed by a save or
// the close, and given back at the next start.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include "forms/WindowFixture.h"
#include "storage/Journal.h"
#include "widgets/RecoveryJournal.h"

namespace journal = storage::journal;

namespace {

constexpr int kDelayMs = 300;
const QString kNotice =
    QStringLiteral("前回の終了までに保存されなかったテキストを元に戻しました。");
const QString kNotRestored = QStringLiteral(
    "前回の終了までに保存されなかったテキストを元に戻せませんでした。ﾌｧｲﾙ %1 に残してあります。");

const QString kJournalFailed = QStringLiteral(
    "保存されていないテキストを記録できません（%1）。保存するまでに異常終了すると、"
    "入力したテキストは失われます。");

class RecoveryJournalTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RecoveryJournal::setDelay(kDelayMs);
    }
    void TearDown() override {
        WindowTest::TearDown();
        RecoveryJournal::setDelay(RecoveryJournal::kDefaultDelayMs);
        journal::Remove(journalPath());
        journal::Remove(journalPath() + ".bad");
    }

    QString journalPath() const { return journal::JournalPath(folder().base()); }
    bool journalExists() const { return QFileInfo::exists(journalPath()); }

    // The journal as it stands; nothing when there is none or it is no whole journal.
    std::optional<journal::Entry> journalEntry() const {
        QFile file(journalPath());
        journal::Entry entry;
        if (!file.open(QIODevice::ReadOnly) || !journal::Parse(file.readAll(), &entry))
            return std::nullopt;
        return entry;
    }

    // Waits until the journal holds the memo's present text for the current item.
    bool waitForJournalOfMemo() const {
        return QTest::qWaitFor(
            [&] {
                const auto entry = journalEntry();
                return entry && entry->name == window->currentItem() &&
                       entry->content == memo()->itemText();
            },
            10000);
    }

    // A journal left by an earlier run.
    void leaveJournal(const char* name, const QByteArray& text, const QByteArray& tail = {}) {
        journal::Write(journalPath(), {Sjis(name), {text, tail}});
    }

    QLabel* notice() const { return Child<QLabel>(*window, "noticeLabel"); }

    // The notice strip under the memo says text, and no box came; the keys go on to the memo.
    void expectNoticeInTheWindow(const QString& text) {
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'\n').toStdString();
        ASSERT_TRUE(notice()->isVisible());
        EXPECT_EQ(notice()->text(), text);
        EXPECT_EQ(QApplication::focusWidget(), memo());
        const QString before = memoText();
        memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("word "));
        EXPECT_EQ(memoText(), before + QStringLiteral("word "));
    }
};

// --- Writing
// --------------------------------------------------------------------------------------

// Every edit reaches the journal at once, as what it changed: the journal grows by the edit, not
// by the text, and the item file is not written.
TEST_F(RecoveryJournalTest, EveryEditReachesTheJournalAsWhatItChanged) {
    const QByteArray text(20000, 'a');
    startWith(text.constData());
    EXPECT_FALSE(journalExists());  // nothing unsaved: no journal

    typeIntoMemo(QStringLiteral("de"));
    ASSERT_TRUE(waitForJournalOfMemo());
    EXPECT_EQ(journalEntry()->content.text, text + "de");
    const qint64 first = QFileInfo(journalPath()).size();

    typeIntoMemo(QStringLiteral("f"));
    ASSERT_TRUE(waitForJournalOfMemo());
    EXPECT_EQ(journalEntry()->content.text, text + "def");
    EXPECT_LT(QFileInfo(journalPath()).size() - first, 100);
    EXPECT_EQ(itemBytes("メモ1"), text);  // the item file is not written
}

TEST_F(RecoveryJournalTest, HoldsTheItemFilesOwnBytesWithTheKeptTail) {
    // Bytes without a Unicode form and bytes after a zero byte, kept as the memo keeps them.
    const QByteArray bytes("\x81\x7f\x82\xa0x\r\n\0tail\xff", 13);
    showItem("表", bytes);
    typeIntoMemo(QStringLiteral("y"));
    ASSERT_TRUE(waitForJournalOfMemo());
    const journal::Entry entry = *journalEntry();
    EXPECT_EQ(entry.name, Sjis("表"));
    EXPECT_EQ(entry.content.text, QByteArray("\x81\x7f\x82\xa0x\r\ny", 8));
    EXPECT_EQ(entry.content.tail, QByteArray("\0tail\xff", 6));
}

TEST_F(RecoveryJournalTest, RemovedBySavesAndTheClose) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> save;
    };
    const std::vector<Case> cases = {
        {"a switch",
         [](MainWindow& w) {
             Child<ItemList>(w, "itemList")->selectEntry(0);
             w.onItemChosen();
         }},
        {"a step",
         [](MainWindow& w) {
             Child<MemoEdit>(w, "memo")->setFocus();
             QTest::keyClick(Child<MemoEdit>(w, "memo"), Qt::Key_Down, Qt::ControlModifier);
         }},
        {"a new item", [](MainWindow& w) { w.run(MainWindow::Command::Add); }},
        {"the close", [](MainWindow& w) { ASSERT_TRUE(w.requestClose()); }},
        {"the end of the session", [](MainWindow& w) { w.endSession(); }},
        // Dropped on purpose: the deleted item's text is no unsaved text.
        {"deleting the item", [](MainWindow& w) { w.run(MainWindow::Command::Delete); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        startWithThreeItems();
        typeIntoMemo(QStringLiteral("!"));
        ASSERT_TRUE(waitForJournalOfMemo());
        c.save(*window);
        window->journal().finish();
        EXPECT_FALSE(journalExists());
    }
}

// The end of the session whose save of the memo fails (a read-only item file) keeps the journal,
// and has written into it all that was typed before the end, with no wait left for its thread:
// here the thread is still writing the base of a large memo, emptied, when the keys that follow
// come.
TEST_F(RecoveryJournalTest, AnEndWhoseSaveFailsHasTheJournalWrittenWhole) {
    QByteArray big;
    for (int i = 0; i < 400000; ++i)
        big += "line of the memo " + QByteArray::number(i) + "\r\n";
    MemoEdit& shown = showItem("B", big);
    TempFolder::makeReadOnly(itemPath("B"));
    QTest::keyClick(&shown, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&shown, Qt::Key_Backspace);
    QTest::keyClicks(&shown, QStringLiteral("typed after"));
    window->endSession();
    ASSERT_EQ(memoText(), QStringLiteral("typed after"));
    const auto entry = journalEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->content, memo()->itemText());
}

// A save that does not read the item again leaves the document's own modified state where the
// load left it: undoing back to the loaded text is no reason to drop the journal, as the memo
// then differs from the file.
TEST_F(RecoveryJournalTest, UndoingBackToTheLoadedTextAfterASaveKeepsTheJournal) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> save;
    };
    const std::vector<Case> cases = {
        {"the save before the desktop session ends", [](MainWindow& w) { w.saveForSessionEnd(); }},
        {"the item dialog's add under a refused name",
         [this](MainWindow&) {
             openItemDialog();
             QTest::keyClicks(Child<NameEdit>(*TopLevel<ItemDialog>(), "newNameEdit"), "A");
             Child<QPushButton>(*TopLevel<ItemDialog>(), "addOkButton")->click();
             TopLevel<ItemDialog>()->closeWithoutAction();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        startWithThreeItems();
        typeIntoMemo(QStringLiteral("!"));
        c.save(*window);
        ASSERT_EQ(itemBytes("B"), QByteArray("beta!"));
        typeIntoMemo(QStringLiteral("?"));
        ASSERT_TRUE(waitForJournalOfMemo());

        memo()->setFocus();
        QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(memoText(), QStringLiteral("beta"));
        EXPECT_TRUE(memo()->isModified());
        // The journal stays at every moment (a crash may come at any), and follows the memo,
        // which differs from the file.
        window->journal().finish();
        EXPECT_TRUE(journalExists());
        EXPECT_TRUE(waitForJournalOfMemo());
    }
}

TEST_F(RecoveryJournalTest, FailedSaveKeepsTheJournal) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral("!"));
    ASSERT_TRUE(waitForJournalOfMemo());
    TempFolder::makeReadOnly(itemPath("B"));
    EXPECT_FALSE(window->requestClose());
    EXPECT_TRUE(journalExists());
    EXPECT_EQ(journalEntry()->content.text, QByteArray("beta!"));
    makeWritable(itemPath("B"));
}

// A state folder that cannot be written (a file in its place stops root as well): the window says
// that the typing is not kept, in its notice strip, which leaves the keys to the memo.
TEST_F(RecoveryJournalTest, AJournalThatCannotBeWrittenIsSaidInTheWindow) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString blocked = state.path() + QStringLiteral("/blocked");
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", blocked.toLocal8Bit());
    startWithThreeItems();
    qputenv("XDG_STATE_HOME", stateHome);

    typeIntoMemo(QStringLiteral(" typed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice()->isVisible(); }, 10000));
    EXPECT_EQ(notice()->text(),
              kJournalFailed.arg(
                  QStringLiteral("ﾌｧｲﾙ %1 を作成できません").arg(window->journal().path())));
    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), memo());
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("B"), QByteArray("beta typed"));
}

// --- Start-up ----------------------------------------------------------------------------------

TEST_F(RecoveryJournalTest, StartGivesBackTheUnsavedTextOfItsItem) {
    writeItems({{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}});
    writeSettings("A");
    leaveJournal("C", "gamma and more", QByteArray("\0kept", 5));
    start();

    EXPECT_EQ(currentItem(), QStringLiteral("C"));
    EXPECT_EQ(shownText(), QStringLiteral("C"));
    EXPECT_EQ(memoText(), QStringLiteral("gamma and more"));
    EXPECT_TRUE(memo()->isModified());
    EXPECT_EQ(itemBytes("C"), QByteArray("gamma"));  // the journal writes no item file
    // Said in the window, which the first word typed reaches.
    expectNoticeInTheWindow(kNotice);

    // The next switch saves it as usual, the bytes after the zero byte with it.
    itemList()->selectEntry(0);
    window->onItemChosen();
    EXPECT_EQ(itemBytes("C"), QByteArray("gamma and moreword \0kept", 24));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !journalExists(); }, 10000));
}

TEST_F(RecoveryJournalTest, StartGivesBackTheTextOfAnItemWhoseFileIsGone) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    leaveJournal("新しい", "lost text");
    start();

    EXPECT_EQ(currentItem(), QStringLiteral("新しい"));
    EXPECT_EQ(memoText(), QStringLiteral("lost text"));
    EXPECT_TRUE(entries().contains(QStringLiteral("新しい")));
    EXPECT_FALSE(itemExists("新しい"));
    ASSERT_TRUE(window->requestClose());
    EXPECT_EQ(itemBytes("新しい"), QByteArray("lost text"));
    EXPECT_FALSE(journalExists());
}

TEST_F(RecoveryJournalTest, JournalEqualToTheFileIsDroppedSilently) {
    writeItems({{"A", "alpha"}, {"B", "beta\r\n"}});
    writeSettings("A");
    leaveJournal("b", "beta\r\n");  // the name without regard to case
    start();

    EXPECT_EQ(currentItem(), QStringLiteral("A"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_FALSE(journalExists());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(boxTexts().isEmpty());
    EXPECT_FALSE(notice()->isVisible());
}

// A journal that cannot give its text back, or names an item that cannot be saved (whose text
// would make every close fail), is kept aside with a notice; the start goes on as without one.
TEST_F(RecoveryJournalTest, JournalsThatGiveNothingBack) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray whole = journal::Serialize({Sjis("A"), {"other", {}}});
    const std::vector<Case> cases = {
        {"a name outside the memo folder", journal::Serialize({"../x", {"outside", {}}})},
        {"a forbidden character", journal::Serialize({"a*b", {"star", {}}})},
        {"a control character", journal::Serialize({"a\x01", {"control", {}}})},
        {"a name too long for a file name",
         journal::Serialize({QByteArray(252, 'n'), {"long", {}}})},
        {"cut short", whole.chopped(3)},
        {"a changed byte", QByteArray(whole).replace("other", "otter")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        writeItems({{"A", "alpha"}});
        writeSettings("A");
        QDir().mkpath(journal::StateFolder());
        QFile file(journalPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        start();

        EXPECT_EQ(currentItem(), QStringLiteral("A"));
        EXPECT_EQ(memoText(), QStringLiteral("alpha"));
        EXPECT_FALSE(memo()->isModified());
        EXPECT_EQ(entries(), QStringList{QStringLiteral("A")});
        EXPECT_FALSE(journalExists());
        EXPECT_TRUE(QFileInfo::exists(journalPath() + ".bad"));
        EXPECT_FALSE(QFileInfo::exists(folder().base() + "x.txt"));
        EXPECT_FALSE(QFileInfo::exists(folder().memoFolder() + "/../x.txt"));
        expectNoticeInTheWindow(kNotRestored.arg(journalPath() + ".bad"));
        ASSERT_TRUE(window->requestClose());
        EXPECT_EQ(listedNames(), QStringList{QStringLiteral("A")});
        EXPECT_EQ(itemBytes("A"), QByteArray("alphaword "));
        journal::Remove(journalPath() + ".bad");
    }
}

}  // namespace

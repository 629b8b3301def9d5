// Other programs and sync tools change the memo folder while the window is open: the item shown
// follows an unedited rewrite, an edited one keeps both texts as items, a removed item stays
// removed, a journal based on an older file keeps the file's version, and a sync tool's conflict
// copy becomes an item. A notice under the memo, never a box, names what was kept.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "forms/WindowFixture.h"
#include "storage/Journal.h"
#include "support/Accessibility.h"
#include "widgets/RecoveryJournal.h"

namespace {

const QString kKeptB = QStringLiteral("B (別の版 2026-12-15 2236)");

class OutsideChangeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RecoveryJournal::setDelay(100);
    }
    void TearDown() override {
        WindowTest::TearDown();
        RecoveryJournal::setDelay(RecoveryJournal::kDefaultDelayMs);
        storage::journal::Remove(storage::journal::JournalPath(folder().base()));
    }

    // Another program writes the item's file (name in UTF-8), its time of change set to
    // 2026-12-15 22:36.
    void otherProgramWrites(const char* name, const QByteArray& bytes) const {
        QFile file(folder().writeItem(QString::fromUtf8(name), bytes));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(22, 36, 10)),
                                     QFileDevice::FileModificationTime));
    }

    // What the folder watch does when it sees the shown item's file change, or files that are
    // no items appear.
    void watchReportsShownItem() const {
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "shownItemFileChanged"));
    }
    void watchReportsUnlisted(const QStringList& fileNames) const {
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "unlistedFilesAppeared",
                                              Q_ARG(QStringList, fileNames)));
    }

    void stepDown() const { QTest::keyClick(memo(), Qt::Key_Down, Qt::ControlModifier); }
    void addByKey() const { QTest::keyClick(memo(), Qt::Key_N, Qt::ControlModifier); }

    QLabel* notice() const { return Child<QLabel>(*window, "noticeLabel"); }
};

TEST_F(OutsideChangeTest, AnEditedItemRewrittenOutsideKeepsBothTextsAsItems) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral(" typed"));
    otherProgramWrites("B", "their beta");

    itemList()->selectEntry(1);  // B, as the user chose it
    stepDown();                  // the user leaves B for the entry after it, C

    EXPECT_EQ(itemBytes("B"), QByteArray("beta typed"));
    EXPECT_EQ(folder().readItem(kKeptB), QByteArray("their beta"));
    EXPECT_EQ(currentItem(), QStringLiteral("C"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_TRUE(entries().contains(kKeptB));
    // A notice in the window, no box.
    EXPECT_TRUE(boxTexts().isEmpty());
    ASSERT_TRUE(notice()->isVisible());
    EXPECT_TRUE(notice()->text().contains(kKeptB)) << notice()->text().toStdString();
    // A screen reader finds it in the window.
    const QList<accessibility::Node> tree = accessibility::Tree(window.get());
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const accessibility::Node& node) {
        return node.object == notice() && node.name == notice()->text();
    }));
    EXPECT_LE(memo()->geometry().bottom(), notice()->geometry().top());
    EXPECT_FALSE(memo()->geometry().intersects(notice()->geometry()));
}

TEST_F(OutsideChangeTest, TheWatchKeepsTheOtherTextAndSavesTheUsersAtOnce) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral(" typed"));
    otherProgramWrites("B", "their beta");
    watchReportsShownItem();
    EXPECT_EQ(itemBytes("B"), QByteArray("beta typed"));
    EXPECT_EQ(folder().readItem(kKeptB), QByteArray("their beta"));
    EXPECT_EQ(memoText(), QStringLiteral("beta typed"));
    EXPECT_FALSE(memo()->isModified());
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_TRUE(notice()->isVisible());
}

TEST_F(OutsideChangeTest, AnUneditedItemShowsTheNewTextWithCaretAndScrollKept) {
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    showItem("B", lines);
    window->resize(300, 200);
    QTextCursor cursor = memo()->textCursor();
    cursor.setPosition(500);
    cursor.setPosition(505, QTextCursor::KeepAnchor);
    memo()->setTextCursor(cursor);
    memo()->verticalScrollBar()->setValue(60);
    const int scrolled = memo()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    otherProgramWrites("B", "inserted above\r\n" + lines);
    watchReportsShownItem();

    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("inserted above\n") +
                                         QString::fromLatin1(lines).replace("\r\n", "\n"));
    EXPECT_FALSE(memo()->isModified());
    // The text selected before is no longer there: the selection gives way to the caret at its
    // start, so that typing replaces nothing that was not selected.
    EXPECT_EQ(memo()->textCursor().anchor(), 500);
    EXPECT_EQ(memo()->textCursor().position(), 500);
    EXPECT_EQ(memo()->verticalScrollBar()->value(), scrolled);
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_EQ(QDir(folder().memoFolder()).entryList(QDir::Files).size(), 1);

    // A shorter text: the caret goes as far as the text reaches.
    otherProgramWrites("B", "short");
    watchReportsShownItem();
    EXPECT_EQ(memoText(), QStringLiteral("short"));
    EXPECT_EQ(memo()->textCursor().position(), 5);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// A selection whose text another program's rewrite left in place stays selected; one over text
// that changed does not, so that a find without a match afterwards, and the typing after it,
// never replace text that was never found.
TEST_F(OutsideChangeTest, ASelectionStaysOnlyOverTheTextItSelected) {
    showItem("B", "one abc two");
    QTest::keyClick(memo(), Qt::Key_F, Qt::ControlModifier);
    auto* field = Child<QLineEdit>(*window, "findField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    type(field, QStringLiteral("abc"));
    ASSERT_EQ(memo()->textCursor().selectedText(), QStringLiteral("abc"));

    otherProgramWrites("B", "one abc three");
    watchReportsShownItem();
    EXPECT_EQ(memo()->textCursor().selectedText(), QStringLiteral("abc"));

    otherProgramWrites("B", "one xyz two");
    watchReportsShownItem();
    type(field, QStringLiteral("d"));  // "abcd": no match
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo()->hasFocus(); }));
    type(memo(), QStringLiteral("Q"));
    EXPECT_EQ(memoText(), QStringLiteral("one Qxyz two"));
}

TEST_F(OutsideChangeTest, ARemovedItemIsNotMadeAgainByLeavingItOrAdding) {
    startWithThreeItems();
    QFile::remove(itemPath("B"));
    itemList()->removeEntry(itemList()->findEntry(QStringLiteral("B")));  // the watch's part
    watchReportsShownItem();
    EXPECT_EQ(memoText(), QStringLiteral("beta"));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));

    addByKey();
    EXPECT_EQ(currentItem(), QStringLiteral("メモ1"));
    EXPECT_FALSE(itemExists("B"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_TRUE(boxTexts().isEmpty());
}

// The item shown deleted by another program: the notice says so, and what typing does then.
TEST_F(OutsideChangeTest, ARemovalOfTheItemShownIsSaid) {
    const struct {
        bool typed;
        QString notice;
    } cases[] = {
        {false, QStringLiteral("ほかのﾌﾟﾛｸﾞﾗﾑが項目「B」を削除しました。入力すると、この項目として"
                               "もう一度保存されます。")},
        {true, QStringLiteral("ほかのﾌﾟﾛｸﾞﾗﾑが項目「B」を削除しました。入力したテキストは、この項目"
                              "としてもう一度保存されます。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fresh();
        startWithThreeItems();
        if (c.typed)
            typeIntoMemo(QStringLiteral(" typed"));
        memo()->setFocus();
        QFile::remove(itemPath("B"));
        watchReportsShownItem();
        ASSERT_TRUE(notice()->isVisible());
        EXPECT_EQ(notice()->text(), c.notice);
        EXPECT_TRUE(boxTexts().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), memo());
        // Said once: the next look finds nothing new.
        notice()->hide();
        watchReportsShownItem();
        EXPECT_FALSE(notice()->isVisible());
    }
}

TEST_F(OutsideChangeTest, TextTypedIntoARemovedItemIsSavedAgain) {
    startWithThreeItems();
    QFile::remove(itemPath("B"));
    watchReportsShownItem();
    typeIntoMemo(QStringLiteral(" typed"));
    stepDown();
    EXPECT_EQ(itemBytes("B"), QByteArray("beta typed"));
    EXPECT_EQ(currentItem(), QStringLiteral("A"));  // no entry was selected: the first one
}

TEST_F(OutsideChangeTest, AJournalBasedOnAnOlderFileKeepsTheFilesVersionAndShowsItsOwnText) {
    startWithThreeItems();
    typeIntoMemo(QStringLiteral("!"));
    const QString journalPath = storage::journal::JournalPath(folder().base());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            storage::journal::Entry entry;
            QFile file(journalPath);
            return file.open(QIODevice::ReadOnly) &&
                   storage::journal::Parse(file.readAll(), &entry) &&
                   entry.content.text == "beta!" &&
                   entry.fileHash == storage::HashOfItemBytes("beta");
        },
        10000));
    window.reset();  // the program ends without its close: a crash, a power cut
    otherProgramWrites("B", "synced while off");

    start();
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    EXPECT_EQ(memoText(), QStringLiteral("beta!"));
    EXPECT_TRUE(memo()->isModified());
    EXPECT_EQ(folder().readItem(kKeptB), QByteArray("synced while off"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_TRUE(notice()->isVisible());

    // Another end without the close before any edit: the version kept once is not kept again.
    window.reset();
    start();
    EXPECT_EQ(memoText(), QStringLiteral("beta!"));
    EXPECT_EQ(QDir(folder().memoFolder()).entryList(QDir::Files).size(), 4);
    EXPECT_EQ(entries(), listedNames());

    itemList()->selectEntry(1);
    stepDown();
    EXPECT_EQ(itemBytes("B"), QByteArray("beta!"));
    EXPECT_EQ(folder().readItem(kKeptB), QByteArray("synced while off"));
}

TEST_F(OutsideChangeTest, ASyncConflictCopyBecomesAnItemAtTheStartAndWhenItAppears) {
    const QString copy = QStringLiteral("B.sync-conflict-20261215-223636-GJRGKOY");
    writeItems({{"A", "alpha"}, {"B", "beta"}});
    folder().writeItem(copy, "their beta");
    writeSettings("B");
    start();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), kKeptB}));
    EXPECT_EQ(folder().readItem(kKeptB), QByteArray("their beta"));
    EXPECT_FALSE(folder().exists("Penmemo/" + copy + ".txt"));
    ASSERT_TRUE(notice()->isVisible());
    EXPECT_TRUE(notice()->text().contains(kKeptB));

    // One more arrives while the program runs; other files are left alone.
    folder().writeItem(QStringLiteral("A.sync-conflict-20270101-000001-ABCDEFG"), "their alpha");
    folder().writeFile(QStringLiteral("Penmemo/.syncthing.A.txt.tmp"), "partial");
    watchReportsUnlisted({QStringLiteral("A.sync-conflict-20270101-000001-ABCDEFG.txt"),
                          QStringLiteral(".syncthing.A.txt.tmp")});
    const QString keptA = QStringLiteral("A (別の版 2027-01-01 0000)");
    EXPECT_EQ(folder().readItem(keptA), QByteArray("their alpha"));
    EXPECT_TRUE(folder().exists("Penmemo/.syncthing.A.txt.tmp"));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_TRUE(notice()->text().contains(keptA));
    EXPECT_EQ(currentItem(), QStringLiteral("B"));
    // The item opens with its own text.
    itemList()->selectEntry(itemList()->findEntry(keptA));
    window->onItemChosen();
    EXPECT_EQ(memoText(), QStringLiteral("their alpha"));
    EXPECT_TRUE(boxTexts().isEmpty());
}

// Many conflict copies of one item at once: every one becomes an item, the first ones at once and
// the rest on the event loop's next rounds, and the notice names the first few and counts the
// rest.
TEST_F(OutsideChangeTest, ManyConflictCopiesOfOneItemAllBecomeItems) {
    writeItems({{"A", "alpha"}});
    writeSettings("A");
    start();
    QStringList copies;
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("A.sync-conflict-20270101-000001-%1")
                                 .arg(QString::number(i, 36).toUpper().rightJustified(7, u'0'));
        folder().writeItem(name, "their alpha " + QByteArray::number(i));
        copies.append(name + QStringLiteral(".txt"));
    }
    watchReportsUnlisted(copies);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries().size() == 2001; }, 120000));
    EXPECT_EQ(entries(), listedNames());
    EXPECT_TRUE(QDir(folder().memoFolder())
                    .entryList({QStringLiteral("*.sync-conflict-*")}, QDir::Files)
                    .isEmpty());
    EXPECT_EQ(folder().readItem(QStringLiteral("A (別の版 2027-01-01 000001+1999)")),
              "their alpha 1999");
    // Told once every file reported is done with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice()->isVisible(); }, 120000));
    EXPECT_EQ(notice()->text(),
              QStringLiteral("同期ﾂｰﾙが残した別の版を項目「A (別の版 2027-01-01 0000)」「A "
                             "(別の版 2027-01-01 000001)」「A (別の版 2027-01-01 000001+2)」「A "
                             "(別の版 2027-01-01 000001+3)」「A (別の版 2027-01-01 000001+4)」"
                             "ほか 1995 件にしました。"));
    EXPECT_EQ(currentItem(), QStringLiteral("A"));
}

// The notice for many copies names the items as they are, a "%2" in a name included.
TEST_F(OutsideChangeTest, TheNoticeOfManyConflictCopiesNamesTheItemsAsTheyAre) {
    writeItems({{"50%2", "half"}});
    writeSettings("50%2");
    start();
    QStringList copies;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("50%2.sync-conflict-20270101-000001-ABCDEF%1").arg(i);
        folder().writeItem(name, "theirs " + QByteArray::number(i));
        copies.append(name + QStringLiteral(".txt"));
    }
    watchReportsUnlisted(copies);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice()->isVisible(); }, 30000));
    EXPECT_TRUE(notice()->text().startsWith(
        QStringLiteral("同期ﾂｰﾙが残した別の版を項目「50%2 (別の版 2027-01-01 0000)」")))
        << notice()->text().toStdString();
    EXPECT_TRUE(notice()->text().endsWith(QStringLiteral("ほか 1 件にしました。")))
        << notice()->text().toStdString();
}

}  // namespace

// The item session's rules: start, switching, stepping, adding, renaming, deleting, saving.
#include "SessionFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The fixture has opened b out of a, b and c before the test's body runs; the other tests of the
// fixture start from this state too.
TEST_F(ItemSessionTest, StartLoadsTheItemUnmarkedAndShowsItsName) {
    EXPECT_EQ(session.currentItem(), "b");
    EXPECT_EQ(memo.content.text, "text of b");
    EXPECT_FALSE(memo.modified);
    EXPECT_EQ(list.shown, "b");
    EXPECT_TRUE(session.dataFolder().endsWith(QLatin1Char('/')));
}

TEST(ItemSessionFirstRun, TheMemoFolderIsMadeAndTheShownTextSavedUnderTheFirstName) {
    TempFolder folder;
    PlainMemo memo;
    // Set directly instead of typed: the first run saves the shown text without an edit by the
    // user.
    memo.content.text = "welcome";
    PlainList list;
    ItemSession session(folder.base(), memo, list, nullptr);
    session.startFirstRun(Sjis("メモ1"));
    EXPECT_EQ(session.currentItem(), Sjis("メモ1"));
    EXPECT_EQ(list.shown, QStringLiteral("メモ1"));
    EXPECT_EQ(folder.readItem(QStringLiteral("メモ1")), "welcome");
}

TEST_F(ItemSessionTest, SwitchingSavesAModifiedMemoThenLoadsTheChosenItem) {
    memo.type(" typed");
    // Setting shown stands for the user's choice in the list; the session learns of it only
    // through switchToShownItem.
    list.shown = "c";
    session.switchToShownItem();
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
    EXPECT_EQ(session.currentItem(), "c");
    EXPECT_EQ(memo.content.text, "text of c");
    EXPECT_FALSE(memo.modified);
    // At least one, from the save of b; the count leaves room for the load of c to drop the
    // journal as well.
    EXPECT_GE(journal.discards, 1);
}

TEST_F(ItemSessionTest, AnUnmodifiedMemoIsNotWrittenWhenLeft) {
    // Another program's text in b's file stays: the memo had no edit to write over it.
    folder.writeItem("b", "written by another program");
    list.shown = "a";
    session.switchToShownItem();
    EXPECT_EQ(folder.readItem("b"), "written by another program");
    // Loading a left the memo unmodified, so this save has nothing to write.
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("a"), "text of a");
}

TEST_F(ItemSessionTest, AFailedLoadGoesBackToTheItemTheMemoStillShows) {
    // The list keeps its entry for c, so the item can still be chosen and the failure comes from
    // the load.
    QFile::remove(folder.memoFolder() + "/c.txt");  // another program removed it
    memo.type(" typed");
    list.shown = "c";
    const QString error = ErrorOf([&] { session.switchToShownItem(); });
    EXPECT_TRUE(error.endsWith(QStringLiteral(" は開けません"))) << error.toStdString();
    EXPECT_EQ(session.currentItem(), "b");
    // The session puts the list back from c to b, so that list, memo and current item agree again.
    EXPECT_EQ(list.shown, "b");
    EXPECT_EQ(memo.content.text, "text of b typed");
    // A later save goes to the memo's own item, never to the chosen one.
    memo.type("!");
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("b"), "text of b typed!");
    EXPECT_FALSE(folder.exists("Penmemo/c.txt"));
}

TEST_F(ItemSessionTest, SteppingFollowsTheListAndStopsAtItsEnds) {
    struct Case {
        int selected;
        int direction;
        QByteArray opened;
    };
    // From row 1 a step down gives row 2, which is c; from row 2 it would give 3, past the end, so
    // c stays. Upwards, row 1 gives a, and row 0 stays at a.
    for (const Case& c : {Case{1, +1, "c"}, Case{2, +1, "c"}, Case{1, -1, "a"}, Case{0, -1, "a"}}) {
        // The step counts from the selected row, not from the item left open by the case before,
        // so each case stands alone.
        list.selected = c.selected;
        session.stepItem(c.direction);
        EXPECT_EQ(session.currentItem(), c.opened) << c.selected << " " << c.direction;
        EXPECT_EQ(memo.content.text, "text of " + c.opened);
        EXPECT_EQ(list.shown, QString::fromLatin1(c.opened));
    }
}

TEST_F(ItemSessionTest, SteppingSavesAModifiedMemoFirst) {
    memo.type(" typed");
    session.stepItem(+1);
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
    EXPECT_EQ(session.currentItem(), "c");
}

TEST(ItemSessionEmptyList, SteppingAnEmptyListDoesNothing) {
    TempFolder folder;
    PlainMemo memo;
    memo.type("unsaved");
    PlainList list;
    ItemSession session(folder.base(), memo, list, nullptr);
    session.stepItem(+1);
    // Still modified, and no memo folder on disk: the step ends before the save that would come
    // first in a list with entries.
    EXPECT_TRUE(memo.modified);
    EXPECT_FALSE(folder.exists("Penmemo"));
}

TEST_F(ItemSessionTest, AddingTheNextDefaultItemSavesAndSkipsNamesInUse) {
    folder.writeItem(QStringLiteral("メモ1"), "");
    list.addEntry(QStringLiteral("メモ1"));
    // This name is taken in the folder only. A search of the list alone would choose メモ2 and run
    // into the other file, so the next free name is メモ3.
    folder.writeItem(QStringLiteral("メモ2"), "not listed yet");
    session.addNextDefaultItem();
    EXPECT_EQ(folder.readItem("b"), "text of b");
    EXPECT_EQ(session.currentItem(), Sjis("メモ3"));
    EXPECT_EQ(list.shown, QStringLiteral("メモ3"));
    EXPECT_NE(list.findEntry(QStringLiteral("メモ3")), -1);
    EXPECT_TRUE(memo.content.text.isEmpty());
    EXPECT_TRUE(folder.exists(QStringLiteral("Penmemo/メモ3.txt")));
    // The empty file exists as soon as the item is added, before anything is typed into it.
    EXPECT_EQ(folder.readItem(QStringLiteral("メモ3")), "");
}

TEST_F(ItemSessionTest, AddingUnderANameMakesAnEmptyCurrentItem) {
    memo.type(" typed");
    // Saved explicitly before the item is added, so b's text on disk does not show whether addItem
    // would save by itself.
    session.saveModifiedMemo();
    session.addItem(Sjis("新しい項目"));
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
    EXPECT_EQ(session.currentItem(), Sjis("新しい項目"));
    EXPECT_EQ(list.shown, QStringLiteral("新しい項目"));
    EXPECT_TRUE(memo.content.text.isEmpty());
    EXPECT_EQ(folder.readItem(QStringLiteral("新しい項目")), "");
    EXPECT_THAT(list.entries, ElementsAre("a", "b", "c", QStringLiteral("新しい項目")));
}

TEST_F(ItemSessionTest, RenamingMovesTheFileAndKeepsTheUnsavedText) {
    memo.type(" typed");
    session.renameCurrentItem("d");
    EXPECT_THAT(files(), ElementsAre("a.txt", "c.txt", "d.txt"));
    // The file is moved as it was; the typed text stays in the memo, still marked, until the next
    // save.
    EXPECT_EQ(folder.readItem("d"), "text of b");
    EXPECT_EQ(session.currentItem(), "d");
    EXPECT_EQ(list.shown, "d");
    EXPECT_THAT(list.renames, ElementsAre(std::pair<QString, QString>("b", "d")));
    // The journal follows the rename, so unsaved text it holds belongs to the new name.
    EXPECT_EQ(journal.renames, 1);
    EXPECT_TRUE(memo.modified);
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("d"), "text of b typed");
    // The save went to d and did not bring b.txt back.
    EXPECT_THAT(files(), ElementsAre("a.txt", "c.txt", "d.txt"));
}

TEST_F(ItemSessionTest, DeletingRemovesFileAndEntryAndOpensTheEntryAtItsPlace) {
    memo.type(" dropped");
    // b is at row 1; with it gone, row 1 is c, which opens. The typed text is dropped with the
    // file, not saved first.
    EXPECT_EQ(session.deleteCurrentItem(), ItemSession::Deletion::Deleted);
    EXPECT_THAT(files(), ElementsAre("a.txt", "c.txt"));
    EXPECT_THAT(list.entries, ElementsAre("a", "c"));
    EXPECT_EQ(session.currentItem(), "c");
    EXPECT_EQ(memo.content.text, "text of c");
    // The last entry deleted: the first one opens.
    EXPECT_EQ(session.deleteCurrentItem(), ItemSession::Deletion::Deleted);
    EXPECT_EQ(session.currentItem(), "a");
    EXPECT_THAT(files(), ElementsAre("a.txt"));
}

TEST_F(ItemSessionTest, TheLastItemAndAnUnlistedOneAreNotDeleted) {
    // Deletion looks up the name shown in the list, even while b is still the current item, and
    // refuses by return value instead of throwing.
    list.shown = "not listed";
    EXPECT_EQ(session.deleteCurrentItem(), ItemSession::Deletion::NotListed);
    list.shown = "b";
    // Three files remain in the folder, but the list has one entry: it is the list's count that
    // makes b the last item.
    list.entries = {"b"};
    EXPECT_EQ(session.deleteCurrentItem(), ItemSession::Deletion::LastItem);
    EXPECT_THAT(files(), ElementsAre("a.txt", "b.txt", "c.txt"));
    EXPECT_EQ(session.currentItem(), "b");
}

TEST_F(ItemSessionTest, UnsavedTextFromAnEarlierRunIsAdoptedMarked) {
    // The item has neither file nor entry. Adopting it adds the entry and marks the memo, as only
    // a marked memo is written by the next save.
    session.adoptUnsavedText("gone", {"kept text", {}});
    EXPECT_EQ(session.currentItem(), "gone");
    EXPECT_EQ(memo.content.text, "kept text");
    EXPECT_TRUE(memo.modified);
    EXPECT_EQ(list.shown, "gone");
    EXPECT_NE(list.findEntry("gone"), -1);
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("gone"), "kept text");
}

TEST_F(ItemSessionTest, ErrorsOfTheFolderAreThrownToTheCaller) {
    TempFolder::makeReadOnly(folder.memoFolder() + "/b.txt");
    memo.type(" typed");
    const QString error = ErrorOf([&] { session.saveModifiedMemo(); });
    EXPECT_TRUE(error.endsWith(QStringLiteral(" を作成できません"))) << error.toStdString();
    EXPECT_EQ(folder.readItem("b"), "text of b");
    // The mark survives the failed save, so the text still counts as unsaved and a later save
    // tries again.
    EXPECT_TRUE(memo.modified);
}

}  // namespace

// The listener (the search index) hears of every file the session writes, deletes or renames,
// after the folder shows the change, and of nothing else.
TEST_F(ItemSessionTest, TheFileListenerHearsOfEveryChangeAfterItIsOnDisk) {
    // Writes down each call as one line of text, so that a single comparison checks kind, names,
    // contents and order together.
    struct RecordingListener : ItemFileListener {
        const TempFolder* folder = nullptr;
        QStringList heard;
        // Reads the file back during the call: the text recorded is what was on disk at that
        // moment, so a call made before the write would show the old contents.
        void itemWritten(const storage::ItemName& name) override {
            heard.append(QStringLiteral("written %1 %2")
                             .arg(cp932::Decode(name),
                                  cp932::Decode(folder->readItem(cp932::Decode(name)))));
        }
        void itemDeleted(const storage::ItemName& name) override {
            heard.append(QStringLiteral("deleted ") + cp932::Decode(name));
        }
        void itemRenamed(const storage::ItemName& from, const storage::ItemName& to) override {
            heard.append(
                QStringLiteral("renamed %1 %2").arg(cp932::Decode(from), cp932::Decode(to)));
        }
    } listener;
    listener.folder = &folder;
    session.setFileListener(&listener);

    // b is both shown and current here, and its memo has no edit, so nothing may be heard.
    session.switchToShownItem();  // unmodified: nothing written
    memo.type(" typed");
    list.selectEntry(0);
    // Leaving the edited b for a writes b, the first entry heard; loading a is no change to a file
    // and is not heard.
    session.switchToShownItem();
    session.renameCurrentItem("d");
    // Two writes are expected after the rename: d with its text, though nothing was typed into it,
    // and then メモ1, whose empty text leaves the line ending in a space.
    session.addNextDefaultItem();
    memo.type("x");
    session.saveModifiedMemo();
    list.shown = QStringLiteral("メモ1");
    // Deleting also opens another entry, yet the deletion is the last thing heard.
    session.deleteCurrentItem();
    EXPECT_EQ(listener.heard,
              (QStringList{"written b text of b typed", "renamed a d", "written d text of a",
                           "written メモ1 ", "written メモ1 x", "deleted メモ1"}));
    EXPECT_FALSE(folder.exists(QStringLiteral("Penmemo/メモ1.txt")));
}

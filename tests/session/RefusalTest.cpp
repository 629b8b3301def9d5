// Deletions and renames that the folder refuses: reported, and nothing changes.
#include "SessionFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TEST_F(ItemSessionTest, ADeletionTheFolderRefusesChangesNothingAndIsReported) {
    // The folder keeps a read-only file, as a file of a write-protected medium.
    TempFolder::makeReadOnly(folder.memoFolder() + "/b.txt");
    memo.type(" typed");
    const QString error = ErrorOf([&] { session.deleteCurrentItem(); });
    EXPECT_EQ(error, "ﾌｧｲﾙ " + folder.memoFolder() + "/b.txt を削除できません");
    EXPECT_THAT(files(), ElementsAre("a.txt", "b.txt", "c.txt"));
    EXPECT_THAT(list.entries, ElementsAre("a", "b", "c"));
    EXPECT_EQ(session.currentItem(), "b");
    EXPECT_EQ(list.shown, "b");
    EXPECT_EQ(memo.content.text, "text of b typed");
    EXPECT_TRUE(memo.modified);
}

TEST_F(ItemSessionTest, ARenameTheFolderRefusesChangesNothingAndIsReported) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        // Another program made a file of the new name after the name was accepted.
        {"new name taken", [&] { folder.writeItem("d", "another program's"); }},
        // A folder of the new name's file, which no item is.
        {"new name a folder", [&] { QDir(folder.memoFolder()).mkdir("d.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const QStringList before = files();
        memo.type(" typed");
        const QString error = ErrorOf([&] { session.renameCurrentItem("d"); });
        EXPECT_EQ(error, "ﾌｧｲﾙ " + folder.memoFolder() + "/b.txt の名前を変更できません");
        EXPECT_EQ(files(), before);
        EXPECT_EQ(session.currentItem(), "b");
        EXPECT_EQ(list.shown, "b");
        EXPECT_THAT(list.renames, IsEmpty());
        EXPECT_EQ(journal.renames, 0);
        EXPECT_EQ(folder.readItem("b"), "text of b");
        if (QFileInfo(folder.memoFolder() + "/d.txt").isFile()) {
            EXPECT_EQ(folder.readItem("d"), "another program's");
        }
        QFile::remove(folder.memoFolder() + "/d.txt");
        QDir(folder.memoFolder()).rmdir("d.txt");
    }
}

}  // namespace

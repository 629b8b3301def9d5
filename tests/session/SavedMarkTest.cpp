// The memo's modified mark as the record of what was saved: cleared by every load and save.
#include "SessionFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TEST_F(ItemSessionTest, ALoadLeavesTheMemoUnmarkedAlsoWhenItsTextWasShownAlready) {
    // The first entry, edited; stepping up saves it and reads it again.
    list.selected = 0;
    list.shown = "a";
    session.switchToShownItem();
    memo.type(" typed");
    session.stepItem(-1);
    EXPECT_EQ(session.currentItem(), "a");
    EXPECT_EQ(folder.readItem("a"), "text of a typed");
    EXPECT_FALSE(memo.modified);

    // Another program writes the file; the next step shows its text and leaves the file alone.
    folder.writeItem("a", "written by another program");
    session.stepItem(-1);
    EXPECT_EQ(folder.readItem("a"), "written by another program");
    EXPECT_EQ(memo.content.text, "written by another program");
}

TEST_F(ItemSessionTest, ASaveLeavesTheMemoUnmarkedAndDropsTheJournal) {
    memo.type(" typed");
    session.saveModifiedMemo();
    EXPECT_FALSE(memo.modified);
    EXPECT_EQ(journal.discards, 1);
    // Nothing left to save: the file is not written again.
    folder.writeItem("b", "written by another program");
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("b"), "written by another program");
}

}  // namespace

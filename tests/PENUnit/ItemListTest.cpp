// The item list on its own: sorted entries, a shown text that only the program sets, and the
// change handling that only the user's choice runs.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "widgets/ItemList.h"

namespace {

// Holds a bare list with no main window around it, plus a spy counting the userChoice signals. The
// tests change the list through its own methods or by key presses, then compare entries, shown
// text and selection, which can differ from one another.
class ItemListTest : public ::testing::Test {
protected:
    QStringList entries() const {
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names.append(list.itemText(i));
        return names;
    }

    ItemList list;
    // Must stay declared after list: members are constructed in order of declaration, and the spy
    // connects to the list at once.
    QSignalSpy choices{&list, &ItemList::userChoice};
};

TEST_F(ItemListTest, EntriesTakeTheirSortedPlaceWithoutRegardToCase) {
    list.setEntries({"b", "C", "メモ2", "a", "B", "メモ10", "メモ1"});
    list.addEntry(QStringLiteral("A2"));
    list.addEntry(QStringLiteral("あ"));
    list.addEntry(QStringLiteral("b"));  // a second entry of a name stays

    const QStringList sorted = entries();
    ASSERT_EQ(sorted.size(), 10);
    // Names equal but for case keep the order in which they came: b and B from setEntries, then
    // the b added later.
    EXPECT_EQ(sorted.mid(0, 6), (QStringList{"a", "A2", "b", "B", "b", "C"}));
    EXPECT_EQ(sorted.count(QStringLiteral("b")), 2);
    // Only あ against メモ1 is checked; the order among the メモ names themselves is left open.
    EXPECT_LT(sorted.indexOf(QStringLiteral("あ")), sorted.indexOf(QStringLiteral("メモ1")));
}

// Shown text and selection are separate states. Only selectEntry changes both; the other calls
// here leave the shown text alone or set nothing else.
TEST_F(ItemListTest, ChangesByTheProgramKeepTheShownTextAndAreNoChoice) {
    list.setShownText(QStringLiteral("shown"));

    list.addEntry(QStringLiteral("first"));  // into the empty list: nothing gets selected
    EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    EXPECT_EQ(list.selectedEntry(), -1);

    list.setEntries({"x", "shown", "y"});
    EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    EXPECT_EQ(list.selectedEntry(), -1);  // the shown text selects nothing

    // The entries are sorted as shown, x, y, so index 2 is y and not the position it was given in.
    list.selectEntry(2);
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
    list.setShownText(QStringLiteral("a name of 40 characters, never cut at 30"));
    EXPECT_EQ(list.shownText(), QStringLiteral("a name of 40 characters, never cut at 30"));
    EXPECT_EQ(list.selectedEntry(), 2);
    list.selectEntry(2);  // selecting the selected entry puts its name back
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));

    list.removeEntry(2);
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
    list.clearEntries();
    EXPECT_EQ(list.shownText(), QStringLiteral("y"));
    EXPECT_EQ(list.count(), 0);

    // Covers every call above: none of them may look like a choice by the user.
    EXPECT_EQ(choices.count(), 0);
}

TEST_F(ItemListTest, FindsEntriesWithoutRegardToCase) {
    list.setEntries({"Memo", "ｍｅｍｏ", "other"});
    // The full-width name sorts between the other two, which puts "other" at index 2, and the
    // search for MEMO gives the entry at 0.
    EXPECT_EQ(list.findEntry(QStringLiteral("MEMO")), 0);
    EXPECT_EQ(list.findEntry(QStringLiteral("other")), 2);
    EXPECT_EQ(list.findEntry(QStringLiteral("none")), -1);
}

TEST_F(ItemListTest, ShowsEightEntriesAtATimeAndCannotBeTypedInto) {
    EXPECT_EQ(list.maxVisibleItems(), 8);
    EXPECT_TRUE(list.lineEdit()->isReadOnly());
    // Text composed by an input method arrives by another way than key presses, so it is checked
    // on its own.
    EXPECT_FALSE(list.lineEdit()->testAttribute(Qt::WA_InputMethodEnabled));
}

// Showing "b" selects nothing, so the first Down starts before the list and lands on a, not on c.
// Each key press must give exactly one signal, and Shift does not stop the arrow from moving.
TEST_F(ItemListTest, ArrowKeysAreTheUsersChoice) {
    list.setEntries({"a", "b", "c"});
    list.setShownText(QStringLiteral("b"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));

    QTest::keyClick(list.lineEdit(), Qt::Key_Down);  // from before the first entry
    EXPECT_EQ(choices.count(), 1);
    EXPECT_EQ(list.shownText(), QStringLiteral("a"));
    QTest::keyClick(list.lineEdit(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(choices.count(), 2);
    EXPECT_EQ(list.shownText(), QStringLiteral("b"));
    QTest::keyClick(list.lineEdit(), Qt::Key_Up);
    EXPECT_EQ(choices.count(), 3);
    EXPECT_EQ(list.shownText(), QStringLiteral("a"));
}

}  // namespace

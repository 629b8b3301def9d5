// The item session on real files in a temporary folder, with a plain memo and a plain list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

#include "session/ItemSession.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "storage/StorageError.h"
#include "support/StorageErrors.h"
#include "support/TempFolder.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The memo as the widget keeps it: a load of the text already shown changes nothing, not even the
// mark; an emptying clears the mark only when there was text.
struct PlainMemo : MemoText {
    storage::ItemText content;
    bool modified = false;

    storage::ItemText itemText() const override { return content; }
    bool setItemText(const storage::ItemText& loaded) override {
        if (loaded == content)
            return false;
        content = loaded;
        modified = false;
        return true;
    }
    void clearText() override {
        if (content.text.isEmpty())
            return;
        content = {};
        modified = false;
    }
    bool isModified() const override { return modified; }
    void setModified(bool mark) override { modified = mark; }

    // Typing: the text changes and the memo is marked.
    void type(const QByteArray& text) {
        content.text += text;
        modified = true;
    }
};

// Sorted entries (letter case ignored) and the shown text.
struct PlainList : ItemEntries {
    std::vector<QString> entries;
    QString shown;
    int selected = -1;
    std::vector<std::pair<QString, QString>> renames;

    QString shownText() const override { return shown; }
    void setShownText(const QString& text) override { shown = text; }
    int count() const override { return int(entries.size()); }
    int selectedEntry() const override { return selected; }
    void selectEntry(int index) override {
        selected = index;
        if (index >= 0)
            shown = entries[size_t(index)];
    }
    int findEntry(const QString& name) const override {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
    void addEntry(const QString& name) override {
        const auto place = std::upper_bound(entries.begin(), entries.end(), name,
                                            [](const QString& a, const QString& b) {
                                                return a.compare(b, Qt::CaseInsensitive) < 0;
                                            });
        entries.insert(place, name);
        selected = -1;
    }
    void removeEntry(int index) override {
        entries.erase(entries.begin() + index);
        selected = -1;
    }
    void forEachEntry(const std::function<void(QStringView)>& visit) const override {
        for (const QString& entry : entries)
            visit(entry);
    }
    void entryRenamed(const QString& from, const QString& to) override {
        renames.emplace_back(from, to);
        entries.erase(entries.begin() + findEntry(from));
        addEntry(to);
    }
};

struct CountingJournal : ItemJournal {
    int discards = 0;
    int renames = 0;
    void discard() override { ++discards; }
    void itemRenamed() override { ++renames; }
};

class ItemSessionTest : public ::testing::Test {
protected:
    // A folder with the items "a", "b" and "c", all in the list, and "b" open.
    void SetUp() override {
        for (const char* name : {"a", "b", "c"}) {
            folder.writeItem(QString::fromLatin1(name), QByteArray("text of ") + name);
            list.addEntry(QString::fromLatin1(name));
        }
        session.startWith("b");
        list.selected = 1;
        journal.discards = 0;
    }

    QStringList files() const {
        return QDir(folder.memoFolder()).entryList(QDir::Files, QDir::Name);
    }

    TempFolder folder;
    PlainMemo memo;
    PlainList list;
    CountingJournal journal;
    ItemSession session{folder.base(), memo, list, &journal};
};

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
    list.shown = "c";
    session.switchToShownItem();
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
    EXPECT_EQ(session.currentItem(), "c");
    EXPECT_EQ(memo.content.text, "text of c");
    EXPECT_FALSE(memo.modified);
    EXPECT_GE(journal.discards, 1);
}

TEST_F(ItemSessionTest, AnUnmodifiedMemoIsNotWrittenWhenLeft) {
    // Another program's text in b's file stays: the memo had no edit to write over it.
    folder.writeItem("b", "written by another program");
    list.shown = "a";
    session.switchToShownItem();
    EXPECT_EQ(folder.readItem("b"), "written by another program");
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("a"), "text of a");
}

TEST_F(ItemSessionTest, AFailedLoadGoesBackToTheItemTheMemoStillShows) {
    QFile::remove(folder.memoFolder() + "/c.txt");  // another program removed it
    memo.type(" typed");
    list.shown = "c";
    const QString error = ErrorOf([&] { session.switchToShownItem(); });
    EXPECT_TRUE(error.endsWith(QStringLiteral(" は開けません"))) << error.toStdString();
    EXPECT_EQ(session.currentItem(), "b");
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
    for (const Case& c : {Case{1, +1, "c"}, Case{2, +1, "c"}, Case{1, -1, "a"}, Case{0, -1, "a"}}) {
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
    EXPECT_TRUE(memo.modified);
    EXPECT_FALSE(folder.exists("Penmemo"));
}

TEST_F(ItemSessionTest, AddingTheNextDefaultItemSavesAndSkipsNamesInUse) {
    folder.writeItem(QStringLiteral("メモ1"), "");
    list.addEntry(QStringLiteral("メモ1"));
    folder.writeItem(QStringLiteral("メモ2"), "not listed yet");
    session.addNextDefaultItem();
    EXPECT_EQ(folder.readItem("b"), "text of b");
    EXPECT_EQ(session.currentItem(), Sjis("メモ3"));
    EXPECT_EQ(list.shown, QStringLiteral("メモ3"));
    EXPECT_NE(list.findEntry(QStringLiteral("メモ3")), -1);
    EXPECT_TRUE(memo.content.text.isEmpty());
    EXPECT_TRUE(folder.exists(QStringLiteral("Penmemo/メモ3.txt")));
    EXPECT_EQ(folder.readItem(QStringLiteral("メモ3")), "");
}

TEST_F(ItemSessionTest, AddingUnderANameMakesAnEmptyCurrentItem) {
    memo.type(" typed");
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
    EXPECT_EQ(folder.readItem("d"), "text of b");
    EXPECT_EQ(session.currentItem(), "d");
    EXPECT_EQ(list.shown, "d");
    EXPECT_THAT(list.renames, ElementsAre(std::pair<QString, QString>("b", "d")));
    EXPECT_EQ(journal.renames, 1);
    EXPECT_TRUE(memo.modified);
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem("d"), "text of b typed");
    EXPECT_THAT(files(), ElementsAre("a.txt", "c.txt", "d.txt"));
}

TEST_F(ItemSessionTest, DeletingRemovesFileAndEntryAndOpensTheEntryAtItsPlace) {
    memo.type(" dropped");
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
    list.shown = "not listed";
    EXPECT_EQ(session.deleteCurrentItem(), ItemSession::Deletion::NotListed);
    list.shown = "b";
    list.entries = {"b"};
    EXPECT_EQ(session.deleteCurrentItem(), ItemSession::Deletion::LastItem);
    EXPECT_THAT(files(), ElementsAre("a.txt", "b.txt", "c.txt"));
    EXPECT_EQ(session.currentItem(), "b");
}

TEST_F(ItemSessionTest, UnsavedTextFromAnEarlierRunIsAdoptedMarked) {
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
    EXPECT_TRUE(memo.modified);
}

}  // namespace

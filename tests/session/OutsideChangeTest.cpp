// Another program changes or removes the file of the item shown: nothing it wrote and nothing the
// user typed is lost, and nothing switches under the user's hands.
#include <QDir>
#include <QFile>

#include <cstdio>

#include "SessionFixture.h"

using ::testing::ElementsAre;

namespace {

class OutsideChangeTest : public ItemSessionTest {
protected:
    void SetUp() override {
        ItemSessionTest::SetUp();
        session.setOtherVersionKept(
            [this](const storage::ItemName& kept) { keptNames.append(cp932::Decode(kept)); });
    }

    // Another program writes b's file, its time of change set to 2026-12-15 22:36.
    void otherProgramWritesB(const QByteArray& bytes) {
        const QString path = folder.writeItem("b", bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(22, 36, 10)),
                                     QFileDevice::FileModificationTime));
    }

    const QString keptB = QStringLiteral("b (別の版 2026-12-15 2236)");
    QStringList keptNames;
};

TEST_F(OutsideChangeTest, AnUnmodifiedMemoShowsTheNewTextWithoutAnyOtherFile) {
    otherProgramWritesB("rewritten\nby another program");
    EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::Reloaded);
    EXPECT_EQ(memo.content.text, "rewritten\r\nby another program");
    EXPECT_EQ(memo.reloads, 1);
    EXPECT_FALSE(memo.modified);
    EXPECT_THAT(files(), ElementsAre("a.txt", "b.txt", "c.txt"));
    EXPECT_TRUE(keptNames.isEmpty());
    // Once followed, the same file is no change any more.
    EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::None);
    EXPECT_EQ(memo.reloads, 1);
}

TEST_F(OutsideChangeTest, OurOwnSavesAreNoOutsideChange) {
    for (int round = 0; round < 3; ++round) {
        memo.type("!");
        session.saveModifiedMemo();
        EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::None) << round;
    }
    list.shown = "c";
    session.switchToShownItem();
    EXPECT_THAT(files(), ElementsAre("a.txt", "b.txt", "c.txt"));
    EXPECT_EQ(folder.readItem("b"), "text of b!!!");
    EXPECT_EQ(memo.reloads, 0);
}

TEST_F(OutsideChangeTest, EveryWayOfLeavingAModifiedMemoKeepsBothTexts) {
    // Each way of saving over the item: switching, stepping, adding, the close, and the watch.
    const std::vector<std::pair<const char*, std::function<void()>>> saves = {
        {"switching",
         [this] {
             list.shown = "c";
             session.switchToShownItem();
         }},
        {"stepping", [this] { session.stepItem(+1); }},
        {"adding", [this] { session.addNextDefaultItem(); }},
        {"closing", [this] { session.saveModifiedMemo(); }},
        {"the watch",
         [this] {
             EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::KeptOtherVersion);
         }},
    };
    for (const auto& [how, save] : saves) {
        for (const QString& file : files())
            QFile::remove(folder.memoFolder() + "/" + file);
        folder.writeItem("b", "text of b");
        folder.writeItem("c", "text of c");
        list.entries = {"b", "c"};
        keptNames.clear();
        list.shown = "b";
        session.openItem("b");
        list.selected = 0;

        memo.type(" typed");
        otherProgramWritesB("their text");
        save();

        EXPECT_EQ(folder.readItem("b"), "text of b typed") << how;
        EXPECT_EQ(folder.readItem(keptB), "their text") << how;
        EXPECT_EQ(keptNames, QStringList{keptB}) << how;
        EXPECT_NE(list.findEntry(keptB), -1) << how;
    }
}

TEST_F(OutsideChangeTest, AFailedKeepSavesNothingOverTheOtherVersion) {
    memo.type(" typed");
    otherProgramWritesB("their text");
    // A folder holds the other version's name: its file cannot be written.
    ASSERT_TRUE(QDir(folder.memoFolder()).mkdir(keptB + ".txt"));
    list.shown = "c";
    const QString error = ErrorOf([&] { session.switchToShownItem(); });
    EXPECT_TRUE(error.endsWith(QStringLiteral(" を作成できません"))) << error.toStdString();
    EXPECT_EQ(folder.readItem("b"), "their text");
    EXPECT_EQ(session.currentItem(), "b");
    EXPECT_EQ(memo.content.text, "text of b typed");
    EXPECT_TRUE(memo.modified);
    EXPECT_TRUE(keptNames.isEmpty());
    // Once the name is free, the next save keeps both.
    QDir(folder.memoFolder()).rmdir(keptB + ".txt");
    session.saveModifiedMemo();
    EXPECT_EQ(folder.readItem(keptB), "their text");
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
}

TEST_F(OutsideChangeTest, ARemovedItemStaysRemovedUntilTheUserTypes) {
    QFile::remove(folder.memoFolder() + "/b.txt");
    list.removeEntry(list.findEntry("b"));  // the list follows the folder
    EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::Removed);
    // Nothing switches: the memo keeps the text, the item is still the current one.
    EXPECT_EQ(memo.content.text, "text of b");
    EXPECT_EQ(session.currentItem(), "b");
    EXPECT_EQ(list.shown, "b");

    session.saveModifiedMemo();  // the close
    session.addNextDefaultItem();
    EXPECT_FALSE(folder.exists("Penmemo/b.txt"));
    EXPECT_EQ(list.findEntry("b"), -1);
    EXPECT_EQ(session.currentItem(), Sjis("メモ1"));
}

// The removal is told of once, with whether the memo holds typed text; a save that finds the
// file gone (the memo typed into and left) tells nothing, as it makes the file again.
TEST_F(OutsideChangeTest, ARemovalOfTheItemShownIsToldOnce) {
    struct Told {
        storage::ItemName item;
        bool modified;
        bool operator==(const Told&) const = default;
    };
    QList<Told> told;
    session.setShownItemRemoved([&](const storage::ItemName& item, bool modified) {
        told.append({item, modified});
    });
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        told.clear();
        folder.writeItem("b", "text of b");
        list.shown = "b";
        session.openItem("b");
        if (typed)
            memo.type(" typed");
        QFile::remove(folder.memoFolder() + "/b.txt");
        EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::Removed);
        EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::None);
        EXPECT_EQ(told, (QList<Told>{{"b", typed}}));
    }
    // Left after typing, unseen by the watch: saved again, nothing told.
    told.clear();
    folder.writeItem("b", "text of b");
    session.openItem("b");
    memo.type(" typed");
    QFile::remove(folder.memoFolder() + "/b.txt");
    list.shown = "c";
    session.switchToShownItem();
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(OutsideChangeTest, TextTypedIntoARemovedItemIsSavedAgain) {
    QFile::remove(folder.memoFolder() + "/b.txt");
    EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::Removed);
    memo.type(" typed");
    list.shown = "c";
    session.switchToShownItem();
    EXPECT_EQ(folder.readItem("b"), "text of b typed");
    EXPECT_TRUE(keptNames.isEmpty());
}

TEST_F(OutsideChangeTest, ARemovedItemMadeAgainIsFollowed) {
    QFile::remove(folder.memoFolder() + "/b.txt");
    session.checkCurrentItemFile();
    otherProgramWritesB("made again");
    EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::Reloaded);
    EXPECT_EQ(memo.content.text, "made again");
}

TEST_F(OutsideChangeTest, JournalTextBasedOnAnOlderFileKeepsTheFilesVersion) {
    const QByteArray basedOn = storage::HashOfItemBytes("text of b");
    struct Case {
        const char* what;
        QByteArray fileHash;
        QByteArray onDisk;
        bool kept;
    };
    const Case cases[] = {
        {"changed since", basedOn, "synced from elsewhere", true},
        {"unchanged since", basedOn, "text of b", false},
        // A journal of the version before, or one begun after the file had been removed: the
        // file there now is one the text was never based on.
        {"no hash known", {}, "synced from elsewhere", true},
        {"no hash known, the same bytes", {}, "journal text", false},
    };
    for (const Case& c : cases) {
        QFile::remove(folder.memoFolder() + "/" + keptB + ".txt");
        keptNames.clear();
        otherProgramWritesB(c.onDisk);
        session.adoptUnsavedText("b", {"journal text", {}}, c.fileHash);
        EXPECT_EQ(memo.content.text, "journal text") << c.what;
        EXPECT_TRUE(memo.modified) << c.what;
        EXPECT_EQ(folder.exists("Penmemo/" + keptB + ".txt"), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(folder.readItem(keptB), c.onDisk) << c.what;
            EXPECT_EQ(keptNames, QStringList{keptB}) << c.what;
        }
        // The next save puts the journal's text under the item, with no second copy.
        session.saveModifiedMemo();
        EXPECT_EQ(folder.readItem("b"), "journal text") << c.what;
        EXPECT_EQ(keptNames.size(), c.kept ? 1 : 0) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(OutsideChangeTest, AStepGoesToTheEntryTheUserSawAfterTheKeptVersionGotItsEntry) {
    // b is selected; its other version's entry will sort right after it.
    for (const int direction : {+1, -1}) {
        list.selected = list.findEntry("b");
        memo.type(" typed");
        otherProgramWritesB(direction > 0 ? "theirs, going down" : "theirs, going up");
        session.stepItem(direction);
        EXPECT_EQ(session.currentItem(), direction > 0 ? "c" : "a") << direction;
        list.shown = "b";
        session.switchToShownItem();
        list.selected = list.findEntry("b");
    }
    EXPECT_EQ(folder.readItem(keptB), "theirs, going down");
    EXPECT_EQ(folder.readItem(QStringLiteral("b (別の版 2026-12-15 223610)")), "theirs, going up");
}

}  // namespace

// A peer that shares the memo folder renames a link into the place of the item shown, while the
// memo holds unsaved typing. The link's target (any file the user may read and write) is neither
// kept as another version, which a sync tool would send on to the peer, nor written over by the
// save: the item's file counts as gone, the save is refused, and the memo keeps its text.
TEST_F(OutsideChangeTest, ALinkRenamedIntoTheItemsPlaceIsNeitherReadNorWrittenThrough) {
    const QString secret = folder.writeFile(QStringLiteral("home/secret"), "the user's secret");
    memo.type(" typed");
    const QString link = folder.memoFolder() + QStringLiteral("/.syncthing.b.txt.tmp");
    ASSERT_TRUE(QFile::link(secret, link));
    ASSERT_EQ(
        ::rename(QFile::encodeName(link).constData(),
                 QFile::encodeName(folder.memoFolder() + QStringLiteral("/b.txt")).constData()),
        0);

    EXPECT_EQ(session.checkCurrentItemFile(), ItemSession::FileChange::Removed);
    EXPECT_TRUE(keptNames.isEmpty());
    EXPECT_FALSE(ErrorOf([&] { session.saveModifiedMemo(); }).isEmpty());
    EXPECT_EQ(folder.readFile(QStringLiteral("home/secret")), "the user's secret");
    EXPECT_TRUE(QFileInfo(folder.memoFolder() + QStringLiteral("/b.txt")).isSymLink());
    for (const QString& file : QDir(folder.memoFolder()).entryList(QDir::Files | QDir::NoSymLinks))
        EXPECT_NE(folder.readItem(file.chopped(4)), "the user's secret") << file.toStdString();
    EXPECT_EQ(memo.content.text, "text of b typed");
    EXPECT_TRUE(memo.modified);

    // Text a journal kept for the item is taken back without keeping the link's target either.
    session.adoptUnsavedText("b", {"from the journal", {}}, "an older file's hash");
    EXPECT_TRUE(keptNames.isEmpty());
    EXPECT_EQ(folder.readFile(QStringLiteral("home/secret")), "the user's secret");
}

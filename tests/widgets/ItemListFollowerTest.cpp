// The item list kept equal to a real memo folder while files come, go and are renamed in it:
// after every batch the list holds what a fresh listing of the folder gives, entry by entry, and
// its shown text and selected entry stay.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "platform/FolderWatcher.h"
#include "storage/Cp932.h"
#include "storage/ItemFiles.h"
#include "support/TempFolder.h"
#include "widgets/ItemList.h"
#include "widgets/ItemListFollower.h"

namespace {

using Followed = ItemListFollower::Followed;

constexpr int kDeadlineMs = 2000;

class ItemListFollowerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder.memoFolder())); }

    void startFollowing() {
        list.setEntries(follower.startAndList(folder.base()));
        ASSERT_TRUE(follower.isFollowing());
    }

    QString path(const QString& file) const { return folder.memoFolder() + "/" + file; }
    void make(const QString& file) const {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }

    QStringList entries() const {
        QStringList names;
        list.forEachEntry([&](QStringView e) { names.append(e.toString()); });
        return names;
    }
    // What a fresh listing of the folder gives, in the list's order.
    QStringList listed() const {
        ItemList fresh;
        fresh.setEntries(storage::ListItemNameTexts(folder.base()));
        QStringList names;
        fresh.forEachEntry([&](QStringView e) { names.append(e.toString()); });
        return names;
    }
    // Waits until the list equals a fresh listing.
    bool followsTheFolder() {
        return QTest::qWaitFor([&] { return entries() == listed(); }, kDeadlineMs);
    }

    TempFolder folder;
    ItemList list;
    ItemListFollower follower{list};
};

// Outside operations at random, among them the cases that a listing makes special: one item name
// from several files (x.txt, x.y.txt), letter-case twins, a file that replaces another, files
// that are no items, and folders.
TEST_F(ItemListFollowerTest, AfterRandomOutsideChangesTheListIsWhatAFreshListingGives) {
    const QStringList pool = {"a.txt",     "A.txt",         "a.b.txt",   "b.TXT",
                              "メモ1.txt", "メモ1.old.txt", "x.y.z.txt", "c.doc",
                              ".txt",      ".hidden.txt",   "ｶﾅ.txt",    "e\u00e9.txt",
                              "€.txt",     "\u4e02.txt",    "d.txt.tmp", "~penoka-1-ab.tmp"};
    for (const char* file : {"a.txt", "b.TXT", "メモ1.txt"})
        make(QString::fromUtf8(file));
    startFollowing();
    list.selectEntry(list.findExactEntry(QStringLiteral("b")));
    list.setShownText(QStringLiteral("shown"));

    QRandomGenerator random(19);
    for (int round = 0; round < 12; ++round) {
        for (int step = 0; step < 6; ++step) {
            const QString one = pool[random.bounded(pool.size())];
            const QString other = pool[random.bounded(pool.size())];
            switch (random.bounded(4)) {
                case 0:  // refused where a folder of that name is
                    QFile(path(one)).open(QIODevice::WriteOnly);
                    break;
                case 1:
                    QFile::remove(path(one));
                    break;
                case 2:  // replaces a file of the other name, if there is one
                    ::rename(QFile::encodeName(path(one)).constData(),
                             QFile::encodeName(path(other)).constData());
                    break;
                default:  // a folder that looks like an item file, made or taken away
                    if (!QDir().rmdir(path(one)) && !QFile::exists(path(one)))
                        QDir().mkdir(path(one));
                    break;
            }
        }
        ASSERT_TRUE(followsTheFolder())
            << "round " << round << ": list " << entries().join(' ').toStdString() << ", folder "
            << listed().join(' ').toStdString();
        EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
    }
}

// The entries change one at a time: no refill of the list, whose selection stays.
TEST_F(ItemListFollowerTest, OutsideChangesMoveSingleEntriesAndKeepTheSelection) {
    for (const char* file : {"a.txt", "b.txt", "c.txt", "d.txt"})
        make(QString::fromUtf8(file));
    startFollowing();
    list.selectEntry(2);  // c
    list.setShownText(QStringLiteral("c"));
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy choices(&list, &ItemList::userChoice);

    make(QStringLiteral("0.txt"));
    QFile::rename(path("d.txt"), path("bb.txt"));
    QFile::remove(path("a.txt"));
    ASSERT_TRUE(followsTheFolder());
    EXPECT_EQ(entries(), (QStringList{"0", "b", "bb", "c"}));
    EXPECT_EQ(list.selectedEntry(), 3);
    EXPECT_EQ(list.shownText(), QStringLiteral("c"));

    // The selected entry's file gone: the one before it is selected, so that stepping down goes
    // on with the entry that followed; the shown text stays.
    QFile::remove(path("c.txt"));
    ASSERT_TRUE(followsTheFolder());
    EXPECT_EQ(list.selectedEntry(), 2);
    EXPECT_EQ(list.itemText(2), QStringLiteral("bb"));
    EXPECT_EQ(list.shownText(), QStringLiteral("c"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(choices.count(), 0);
}

// A folder's worth of files copied in at once: the list is filled anew, which is quicker than
// hundreds of single entries, and keeps the selected entry and the shown text.
TEST_F(ItemListFollowerTest, ManyFilesAtOnceKeepTheSelection) {
    make(QStringLiteral("b.txt"));
    startFollowing();
    list.selectEntry(0);
    list.setShownText(QStringLiteral("shown"));
    for (int i = 0; i < 600; ++i)
        make(QStringLiteral("copied %1.txt").arg(i));
    ASSERT_TRUE(followsTheFolder());
    EXPECT_EQ(list.count(), 601);
    EXPECT_EQ(list.itemText(list.selectedEntry()), QStringLiteral("b"));
    EXPECT_EQ(list.shownText(), QStringLiteral("shown"));
}

TEST_F(ItemListFollowerTest, FilesThatAreNoItemsNeverBecomeEntriesAndAreReported) {
    make(QStringLiteral("kept.txt"));
    startFollowing();
    QSignalSpy batches(&follower, &ItemListFollower::followed);
    // Sync tools' temporary and lock files, the program's own temporary files, names without a
    // code page 932 form or with a control character, and other kinds of file.
    const QStringList noItems = {".syncthing.kept.txt.tmp",
                                 "~syncthing~kept.txt.tmp",
                                 ".~lock.kept.txt#",
                                 "kept.txt.part",
                                 ".dropbox",
                                 ".dropbox.cache",
                                 "~penoka-4242-abcdef.tmp",
                                 "\u00e9\u0301\U0001F600.txt",
                                 "tab\there.txt",
                                 "notes.md"};
    for (const QString& file : noItems)
        make(file);
    QDir().mkdir(path("folder.txt"));
    QStringList reported;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& batch : std::as_const(batches))
                reported += batch.at(0).value<Followed>().unlistedFiles;
            batches.clear();
            return reported.size() >= noItems.size();
        },
        kDeadlineMs));
    EXPECT_EQ(entries(), QStringList{"kept"});
    reported.sort();
    QStringList expected = noItems;
    expected.sort();
    EXPECT_EQ(reported, expected);
}

// The program changes an entry and its file itself (a new item, a rename, a deletion): the
// folder's events for them add nothing twice, and an entry the program took away for a file that
// is still there comes back. An entry it added for a file still to come stays.
TEST_F(ItemListFollowerTest, TheProgramsOwnChangesAreNotFollowedTwice) {
    make(QStringLiteral("a.txt"));
    make(QStringLiteral("MEMO.txt"));
    make(QStringLiteral("memo.txt"));
    startFollowing();
    struct Change {
        const char* what;
        std::function<void()> act;
        QStringList after;  // in any order
    };
    const std::vector<Change> changes = {
        {"a new item",
         [&] {
             list.addEntry(QStringLiteral("b"));
             make(QStringLiteral("b.txt"));
             follower.checkLater({QStringLiteral("b")});
         },
         {"a", "b", "memo", "MEMO"}},
        {"a rename",
         [&] {
             QFile::rename(path("b.txt"), path("c.txt"));
             follower.checkLater({list.renameEntry("b", "c"), "c"});
         },
         {"a", "c", "memo", "MEMO"}},
        {"a deletion whose entry is the other twin",
         [&] {
             QFile::remove(path("MEMO.txt"));
             list.removeEntry(list.findExactEntry(QStringLiteral("memo")));
             follower.checkLater({QStringLiteral("memo")});
         },
         {"a", "c", "memo"}},
        {"an entry added whose file is still to come",
         [&] {
             list.addEntry(QStringLiteral("later"));
             follower.checkLater({QStringLiteral("later")});
         },
         {"a", "c", "later", "memo"}},
    };
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.act();
        // After the event loop's next round the list is right, and stays so when every change
        // so far has been followed.
        QCoreApplication::processEvents();
        EXPECT_EQ(sorted(entries()), sorted(change.after));
        QStringList expected = listed();
        if (change.after.contains(QStringLiteral("later")))
            expected.insert(expected.indexOf(QStringLiteral("memo")), QStringLiteral("later"));
        EXPECT_EQ(entries(), expected);
        follower.catchUp();
        EXPECT_EQ(sorted(entries()), sorted(change.after));
    }
}

TEST_F(ItemListFollowerTest, ReportsTheFilesAndItemNamesOfEachBatch) {
    make(QStringLiteral("a.txt"));
    startFollowing();
    QSignalSpy batches(&follower, &ItemListFollower::followed);
    make(QStringLiteral("b.old.txt"));
    QFile::rename(path("a.txt"), path("z.txt"));
    ASSERT_TRUE(batches.wait(kDeadlineMs));
    const Followed followed = batches.at(0).at(0).value<Followed>();
    EXPECT_EQ(followed.files, (QStringList{"b.old.txt", "a.txt", "z.txt"}));
    EXPECT_EQ(followed.names, (QStringList{"b", "a", "z"}));
    EXPECT_TRUE(followed.unlistedFiles.isEmpty());
    EXPECT_FALSE(followed.relisted);
}

// The memo folder moved away and another put in its place: the list is listed anew each time,
// the shown text staying.
TEST_F(ItemListFollowerTest, AFolderPutInPlaceIsListedAnew) {
    make(QStringLiteral("a.txt"));
    make(QStringLiteral("b.txt"));
    startFollowing();
    list.selectEntry(1);
    QSignalSpy batches(&follower, &ItemListFollower::followed);
    ASSERT_TRUE(QDir().rename(folder.memoFolder(), folder.base() + "moved"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries().isEmpty(); }, kDeadlineMs));
    ASSERT_TRUE(QDir().mkdir(folder.memoFolder()));
    make(QStringLiteral("b.txt"));
    make(QStringLiteral("c.txt"));
    // The folder is looked for again once a second.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return entries() == QStringList{"b", "c"};
        },
        3 * kDeadlineMs));
    EXPECT_EQ(list.shownText(), QStringLiteral("b"));
    EXPECT_TRUE(std::any_of(batches.cbegin(), batches.cend(), [](const QList<QVariant>& b) {
        return b.at(0).value<Followed>().relisted;
    }));
}

// More changes than the platform's queue holds before the program reads it: the changes are lost,
// the folder is listed anew, and the selected entry stays selected.
TEST_F(ItemListFollowerTest, ChangesLostInAnOverflowListTheFolderAnew) {
    QFile limits(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    if (!limits.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no inotify here";
    const int queued = limits.readAll().trimmed().toInt();
    if (queued <= 0 || queued > 100000)
        GTEST_SKIP() << "the queue holds " << queued << " events";
    make(QStringLiteral("b.txt"));
    make(QStringLiteral("x.txt"));
    startFollowing();
    list.selectEntry(1);  // x
    QSignalSpy batches(&follower, &ItemListFollower::followed);
    // No event loop runs meanwhile: nothing reads the queue.
    for (int i = 0; i <= queued; ++i)
        make(QStringLiteral("a%1.txt").arg(i));
    QFile::remove(path("b.txt"));
    ASSERT_TRUE(batches.wait(kDeadlineMs));
    EXPECT_TRUE(batches.at(0).at(0).value<Followed>().relisted);
    EXPECT_EQ(list.count(), queued + 2);
    EXPECT_EQ(list.findExactEntry(QStringLiteral("b")), -1);
    EXPECT_EQ(list.itemText(list.selectedEntry()), QStringLiteral("x"));
    EXPECT_EQ(list.shownText(), QStringLiteral("x"));
}

TEST_F(ItemListFollowerTest, WithoutAWatchTheFolderIsListedAndNothingFollows) {
    make(QStringLiteral("a.txt"));
    platform::FolderWatcher::setMethod(platform::FolderWatcher::Method::None);
    list.setEntries(follower.startAndList(folder.base()));
    platform::FolderWatcher::setMethod(platform::FolderWatcher::Method::Best);
    EXPECT_FALSE(follower.isFollowing());
    EXPECT_EQ(entries(), QStringList{"a"});
    list.addEntry(QStringLiteral("phantom"));
    follower.checkLater({QStringLiteral("phantom")});
    follower.catchUp();
    EXPECT_EQ(entries(), (QStringList{"a", "phantom"}));
}

}  // namespace

// The folder watch on a real folder: real files made, written, renamed and deleted, and the
// batches that tell of them, waited for with a deadline.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

#include "platform/FolderWatcher.h"

namespace platform {

void PrintTo(const FolderChange& c, std::ostream* os) {
    static const char* const kinds[] = {"Created", "Changed", "Removed", "Renamed", "Overflow"};
    *os << kinds[int(c.kind)] << "(" << c.name.toStdString();
    if (!c.newName.isEmpty())
        *os << " -> " << c.newName.toStdString();
    *os << ")";
}

}  // namespace platform

namespace {

using platform::FolderChange;
using platform::FolderWatcher;
using Kind = FolderChange::Kind;

// Within this a batch must have come: the watch settles in a fraction of it.
constexpr int kDeadlineMs = 2000;

class FolderWatcherTest : public ::testing::TestWithParam<FolderWatcher::Method> {
protected:
    void SetUp() override {
        FolderWatcher::setMethod(GetParam());
        folder = dir.path() + QStringLiteral("/Penmemo");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override { FolderWatcher::setMethod(FolderWatcher::Method::Best); }

    bool inotify() const { return GetParam() == FolderWatcher::Method::Best; }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& bytes = "text") const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Every change reported until the batches hold those wanted (or the deadline passed).
    std::vector<FolderChange> changesUntil(
        QSignalSpy& batches, const std::function<bool(const std::vector<FolderChange>&)>& done) {
        std::vector<FolderChange> all;
        const auto take = [&] {
            for (const QList<QVariant>& batch : std::as_const(batches)) {
                for (const FolderChange& c : batch.at(0).value<QList<FolderChange>>())
                    all.push_back(c);
            }
            batches.clear();
            return done(all);
        };
        // The caller tells what is missing.
        [[maybe_unused]] const bool complete = QTest::qWaitFor(take, kDeadlineMs);
        return all;
    }

    static bool has(const std::vector<FolderChange>& changes, const FolderChange& wanted) {
        return std::find(changes.begin(), changes.end(), wanted) != changes.end();
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_P(FolderWatcherTest, ReportsEachKindOfChangeOfTheFolderEntries) {
    write(QStringLiteral("kept.txt"));
    write(QStringLiteral("old.txt"));
    write(QStringLiteral("gone.txt"));
    QTemporaryDir elsewhere;
    QFile(elsewhere.path() + "/in.txt").open(QIODevice::WriteOnly);
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.start(folder));
    QSignalSpy batches(&watcher, &FolderWatcher::changed);

    struct Step {
        const char* what;
        std::function<void()> act;
        // What inotify tells, and what a comparison of listings tells.
        std::vector<FolderChange> told;
        std::vector<FolderChange> listed;
    };
    const std::vector<Step> steps = {
        {"made",
         [&] { write("new.txt"); },
         {{Kind::Created, "new.txt", {}}},
         {{Kind::Created, "new.txt", {}}}},
        // The toolkit's watch of a folder on Linux tells nothing of a file written in place: the
        // comparison of listings finds it with the next change of the entries.
        {"written",
         [&] { write("kept.txt", "a longer text than before"); },
         {{Kind::Changed, "kept.txt", {}}},
         {}},
        {"deleted",
         [&] { QFile::remove(path("gone.txt")); },
         {{Kind::Removed, "gone.txt", {}}},
         {{Kind::Removed, "gone.txt", {}}, {Kind::Changed, "kept.txt", {}}}},
        {"renamed",
         [&] { QFile::rename(path("old.txt"), path("renamed.txt")); },
         {{Kind::Renamed, "old.txt", "renamed.txt"}},
         {{Kind::Removed, "old.txt", {}}, {Kind::Created, "renamed.txt", {}}}},
        {"moved away",
         [&] { QFile::rename(path("renamed.txt"), elsewhere.path() + "/out.txt"); },
         {{Kind::Removed, "renamed.txt", {}}},
         {{Kind::Removed, "renamed.txt", {}}}},
        {"moved in",
         [&] { QFile::rename(elsewhere.path() + "/in.txt", path("in.txt")); },
         {{Kind::Created, "in.txt", {}}},
         {{Kind::Created, "in.txt", {}}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const std::vector<FolderChange>& wanted = inotify() ? step.told : step.listed;
        const std::vector<FolderChange> got =
            changesUntil(batches, [&](const std::vector<FolderChange>& all) {
                return std::all_of(wanted.begin(), wanted.end(),
                                   [&](const FolderChange& w) { return has(all, w); });
            });
        for (const FolderChange& w : wanted)
            EXPECT_TRUE(has(got, w)) << ::testing::PrintToString(w);
        // Nothing of another entry, and no relisting.
        for (const FolderChange& c : got) {
            EXPECT_NE(c.kind, Kind::Overflow);
            EXPECT_TRUE(std::any_of(wanted.begin(), wanted.end(), [&](const FolderChange& w) {
                return w.name == c.name;
            })) << ::testing::PrintToString(c);
        }
    }
}

TEST_P(FolderWatcherTest, ChangesInQuickSuccessionComeAsOneBatch) {
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.start(folder));
    QSignalSpy batches(&watcher, &FolderWatcher::changed);
    for (int i = 0; i < 20; ++i)
        write(QStringLiteral("memo%1.txt").arg(i));
    ASSERT_TRUE(batches.wait(kDeadlineMs));
    const auto batch = batches.at(0).at(0).value<QList<FolderChange>>();
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(
            batch.contains(FolderChange{Kind::Created, QStringLiteral("memo%1.txt").arg(i), {}}))
            << i;
    EXPECT_EQ(batches.count(), 1);
}

TEST_P(FolderWatcherTest, FlushReportsThisProcessChangesAtOnce) {
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.start(folder));
    QSignalSpy batches(&watcher, &FolderWatcher::changed);
    write(QStringLiteral("now.txt"));
    watcher.flush();  // no event loop in between
    ASSERT_EQ(batches.count(), 1);
    EXPECT_TRUE(batches.at(0).at(0).value<QList<FolderChange>>().contains(
        FolderChange{Kind::Created, QStringLiteral("now.txt"), {}}));
    watcher.flush();  // nothing new: no batch
    EXPECT_EQ(batches.count(), 1);
}

TEST_P(FolderWatcherTest, TheFolderGoneAndBackIsTwoRelistingsAndIsWatchedAgain) {
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.start(folder));
    QSignalSpy batches(&watcher, &FolderWatcher::changed);
    const auto overflowed = [](const std::vector<FolderChange>& all) {
        return !all.empty() && all.back().kind == Kind::Overflow;
    };
    const QString away = dir.path() + QStringLiteral("/away");
    ASSERT_TRUE(QDir().rename(folder, away));
    EXPECT_TRUE(overflowed(changesUntil(batches, overflowed))) << "moved away";

    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(overflowed(changesUntil(batches, overflowed))) << "back";
    // The folder moved away is no longer watched; the new one is.
    QFile(away + "/elsewhere.txt").open(QIODevice::WriteOnly);
    write(QStringLiteral("again.txt"));
    const FolderChange made{Kind::Created, QStringLiteral("again.txt"), {}};
    const auto got = changesUntil(batches, [&](const auto& all) { return has(all, made); });
    EXPECT_TRUE(has(got, made));
    EXPECT_FALSE(std::any_of(got.begin(), got.end(),
                             [](const FolderChange& c) { return c.name == "elsewhere.txt"; }));
}

INSTANTIATE_TEST_SUITE_P(Methods, FolderWatcherTest,
                         ::testing::Values(FolderWatcher::Method::Best,
                                           FolderWatcher::Method::Listing),
                         [](const auto& info) {
                             return info.param == FolderWatcher::Method::Best ? "Best" : "Listing";
                         });

TEST(FolderWatcherStart, FailsWithoutAFolderOrAWayToWatch) {
    QTemporaryDir dir;
    FolderWatcher watcher;
    EXPECT_FALSE(watcher.start(dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(watcher.isWatching());
    FolderWatcher::setMethod(FolderWatcher::Method::None);
    EXPECT_FALSE(watcher.start(dir.path()));
    FolderWatcher::setMethod(FolderWatcher::Method::Best);
    EXPECT_TRUE(watcher.start(dir.path()));
    EXPECT_TRUE(watcher.isWatching());
}

// --- Folders on network file systems --------------------------------------------------------

TEST(RemoteFolder, FileSystemsThatOtherMachinesChangeAreRemote) {
    const struct {
        qint64 type;
        bool remote;
    } cases[] = {
        {0x6969, true},       // NFS
        {0xFF534D42, true},   // CIFS
        {0xFE534D42, true},   // SMB2
        {0x517B, true},       // SMB
        {0x65735546, true},   // FUSE (sshfs)
        {0x01021997, true},   // 9P
        {0xEF53, false},      // ext4
        {0x9123683E, false},  // btrfs
        {0x58465342, false},  // XFS
        {0x01021994, false},  // tmpfs
        {0x794C7630, false},  // overlayfs
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderWatcher::isRemoteType(c.type), c.remote) << std::hex << c.type;
}

// A change that reaches no watch of this machine (here a write through a memory map, which
// inotify does not tell of; on a network file system every change made on another machine) is
// found in a remote folder, which is read anew at intervals.
TEST(RemoteFolder, AChangeNoWatchTellsOfIsFoundByReadingTheFolderAgain) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write("aaaa"), 4);
    ASSERT_TRUE(file.flush());
    // An hour back, so that the write below gives another time of change.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    const QDateTime before = QFileInfo(path).lastModified();

    FolderWatcher::setFileSystemProbe(
        [](const QString&) { return FolderWatcher::FileSystem::Remote; });
    FolderWatcher watcher;
    const bool started = watcher.start(dir.path());
    FolderWatcher::setFileSystemProbe(nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(watcher.isPolling());
    QSignalSpy batches(&watcher, &FolderWatcher::changed);

    uchar* mapped = file.map(0, 4);
    ASSERT_NE(mapped, nullptr);
    mapped[0] = 'b';
    ASSERT_TRUE(file.unmap(mapped));
    file.close();
    if (QFileInfo(path).lastModified() == before)
        GTEST_SKIP() << "this file system keeps the time of change through a memory map";
    const FolderChange wanted{Kind::Changed, QStringLiteral("a.txt"), {}};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& batch : std::as_const(batches)) {
                if (batch.at(0).value<QList<FolderChange>>().contains(wanted))
                    return true;
            }
            return false;
        },
        4 * FolderWatcher::kPollMs));

    // A local folder is watched, not read again and again.
    FolderWatcher local;
    ASSERT_TRUE(local.start(dir.path()));
    EXPECT_FALSE(local.isPolling());
}

}  // namespace

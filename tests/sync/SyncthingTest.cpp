// Two program folders whose memo folders two real Syncthing instances keep in step on this
// machine; the program runs on side B and shows what the other side did.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <memory>

#include <cstdio>

#include "storage/Cp932.h"
#include "support/Process.h"
#include "support/SyncthingPair.h"
#include "support/TempFolder.h"
#include "sync/WatchedProgram.h"

namespace {

constexpr int kSyncMs = 60000;

class SyncthingTest : public ::testing::Test {
protected:
    // One pair for the whole suite: starting and connecting it takes seconds.
    static void SetUpTestSuite() {
        if (SyncthingPair::program().isEmpty())
            return;
        pair_ = new SyncthingPair(QStringLiteral("Penmemo"));
        if (!pair_->start())
            error_ = pair_->error().toStdString();
        else if (!pair_->waitConnected(kSyncMs))
            error_ = "the two Syncthing instances did not connect:\n" +
                     pair_->logTail(SyncthingPair::A).toStdString() +
                     pair_->logTail(SyncthingPair::B).toStdString();
    }

    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    void SetUp() override {
        if (!pair_)
            GTEST_SKIP() << "syncthing is not installed (./scripts/test installs it with "
                            "scripts/deps.sh test)";
        ASSERT_TRUE(error_.empty()) << error_;
    }

    void TearDown() override {
        if (pair_)
            pair_->resume(SyncthingPair::B);
    }

    static QString item(SyncthingPair::Side side, const QString& name) {
        return pair_->folder(side) + QLatin1Char('/') + name + QStringLiteral(".txt");
    }

    // Writes the item on side A and waits until side B holds the same bytes.
    static ::testing::AssertionResult writeOnBothSides(const QString& name,
                                                       const QByteArray& bytes) {
        if (!WriteAsAnotherProgram(item(SyncthingPair::A, name), bytes))
            return ::testing::AssertionFailure() << "cannot write on side A";
        if (!process::WaitUntil([&] { return ReadAll(item(SyncthingPair::B, name)) == bytes; },
                                kSyncMs))
            return ::testing::AssertionFailure() << "the item did not reach side B:\n"
                                                 << pair_->logTail(SyncthingPair::B).constData();
        return ::testing::AssertionSuccess();
    }

    static std::string logs() {
        return (pair_->logTail(SyncthingPair::A) + pair_->logTail(SyncthingPair::B)).toStdString();
    }

    inline static SyncthingPair* pair_ = nullptr;
    inline static std::string error_;
    WatchedProgram program_;
};

// The item shown on B, unedited, is rewritten on A: B's memo shows the new text without a word,
// and neither side's file goes back to the old text.
TEST_F(SyncthingTest, EditOnTheOtherSideShowsInTheUneditedMemo) {
    ASSERT_TRUE(writeOnBothSides(QStringLiteral("予定"), Sjis("月曜\r\n")));
    ASSERT_NO_FATAL_FAILURE(program_.start(pair_->base(SyncthingPair::B), QStringLiteral("予定")));
    ASSERT_EQ(program_.memo(), QStringLiteral("月曜\n"));
    const QStringList entries = program_.list();

    const QByteArray edited = Sjis("火曜に変更\r\n会議は午後\r\n");
    ASSERT_TRUE(WriteAsAnotherProgram(item(SyncthingPair::A, QStringLiteral("予定")), edited));
    ASSERT_TRUE(process::WaitUntil(
        [&] { return ReadAll(item(SyncthingPair::B, QStringLiteral("予定"))) == edited; }, kSyncMs))
        << logs();

    EXPECT_TRUE(program_.waitFor(
        [&] { return program_.memo() == QStringLiteral("火曜に変更\n会議は午後\n"); }, kSyncMs))
        << program_.describe() << "\n"
        << logs();
    EXPECT_EQ(program_.shown(), QStringLiteral("予定"));
    EXPECT_EQ(program_.list(), entries);
    EXPECT_TRUE(pair_->waitInSync(kSyncMs)) << logs();
    EXPECT_EQ(ReadAll(item(SyncthingPair::B, QStringLiteral("予定"))), edited);
    EXPECT_EQ(ReadAll(item(SyncthingPair::A, QStringLiteral("予定"))), edited);
}

// The same item is written differently on both sides while B is paused; once B goes on,
// Syncthing keeps one text under the item and the other in a conflict copy. The program on B
// lists both as items, each opening to its own text, and lists no entry that opens the wrong one.
TEST_F(SyncthingTest, ConflictWhileOneSideIsPausedKeepsBothTextsAsItems) {
    ASSERT_TRUE(writeOnBothSides(QStringLiteral("共有"), Sjis("もとの文\r\n")));
    ASSERT_TRUE(writeOnBothSides(QStringLiteral("ほか"), Sjis("別の項目\r\n")));
    ASSERT_NO_FATAL_FAILURE(program_.start(pair_->base(SyncthingPair::B), QStringLiteral("ほか")));

    ASSERT_TRUE(pair_->pause(SyncthingPair::B));
    const QByteArray onA = Sjis("A で書いた文\r\n");
    const QByteArray onB = Sjis("B で書いた文\r\n");
    ASSERT_TRUE(WriteAsAnotherProgram(item(SyncthingPair::A, QStringLiteral("共有")), onA));
    // A's version is known to A before B's arrives, as when the machines were apart for longer.
    ASSERT_TRUE(pair_->scan(SyncthingPair::A));
    ASSERT_TRUE(WriteAsAnotherProgram(item(SyncthingPair::B, QStringLiteral("共有")), onB));
    ASSERT_TRUE(pair_->resume(SyncthingPair::B));

    const QString otherVersion = QStringLiteral("共有 \\(別の版 \\d{4}-\\d\\d-\\d\\d \\d{4}\\).*");
    EXPECT_TRUE(program_.waitFor(
        [&] {
            return program_.list().count(QStringLiteral("共有")) == 1 &&
                   program_.entriesMatching(otherVersion).size() == 1;
        },
        kSyncMs))
        << program_.describe() << "\n"
        << logs();
    // Every entry names an item of its own: no two entries open the same file.
    EXPECT_EQ(program_.list().size(),
              QSet<QString>(program_.list().cbegin(), program_.list().cend()).size())
        << program_.describe();
    const QStringList others = program_.entriesMatching(otherVersion);
    ASSERT_EQ(others.size(), 1) << program_.describe();

    QStringList texts;
    for (const QString& name : {QStringLiteral("共有"), others.first()}) {
        ASSERT_TRUE(program_.show(name));
        EXPECT_EQ(program_.shown(), name);
        texts.append(program_.memo());
    }
    texts.sort();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("A で書いた文\n"), QStringLiteral("B で書いた文\n")}))
        << program_.describe();
    EXPECT_EQ(program_.entriesMatching(QStringLiteral(".*sync-conflict.*")), QStringList())
        << program_.describe();
}

// Both machines run the program when Syncthing makes a conflict copy: both programs make it an
// item, and the two sides end with one item of the other version, the same on both, and no
// copy of it left.
TEST_F(SyncthingTest, ProgramsOnBothSidesMakeOneItemOfOneConflictCopy) {
    const QString name = QStringLiteral("二台");
    ASSERT_TRUE(writeOnBothSides(name, Sjis("もとの文\r\n")));
    ASSERT_TRUE(writeOnBothSides(QStringLiteral("よそ"), Sjis("別の項目\r\n")));
    WatchedProgram programA;
    ASSERT_NO_FATAL_FAILURE(programA.start(pair_->base(SyncthingPair::A), QStringLiteral("よそ")));
    ASSERT_NO_FATAL_FAILURE(program_.start(pair_->base(SyncthingPair::B), QStringLiteral("よそ")));

    ASSERT_TRUE(pair_->pause(SyncthingPair::B));
    ASSERT_TRUE(WriteAsAnotherProgram(item(SyncthingPair::A, name), Sjis("A の文\r\n")));
    ASSERT_TRUE(pair_->scan(SyncthingPair::A));
    ASSERT_TRUE(WriteAsAnotherProgram(item(SyncthingPair::B, name), Sjis("B の文\r\n")));
    ASSERT_TRUE(pair_->resume(SyncthingPair::B));

    const QString otherVersion =
        name + QStringLiteral(" \\(別の版 \\d{4}-\\d\\d-\\d\\d \\d{4}.*\\)");
    // The files of the item and its other versions on a side, sorted.
    const auto files = [&](SyncthingPair::Side side) {
        QStringList names =
            QDir(pair_->folder(side))
                .entryList({name + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    const auto settled = [&] {
        const QStringList a = files(SyncthingPair::A);
        return a.size() == 2 && a == files(SyncthingPair::B) &&
               programA.entriesMatching(otherVersion).size() == 1 &&
               program_.entriesMatching(otherVersion) == programA.entriesMatching(otherVersion);
    };
    // What both programs tell read as it comes (a moment's wait on each). A side that asked for
    // the copy after the other had made it an item asks again a minute later.
    const auto bothSettled = [&] {
        programA.waitFor([] { return false; }, 1);
        program_.waitFor([] { return false; }, 1);
        return settled();
    };
    EXPECT_TRUE(process::WaitUntil(bothSettled, 3 * kSyncMs))
        << "A: " << files(SyncthingPair::A).join(u' ').toStdString()
        << "\nB: " << files(SyncthingPair::B).join(u' ').toStdString() << "\n"
        << programA.describe() << "\n"
        << program_.describe() << "\n"
        << logs();
    // Nothing more comes of it once both sides are in step.
    EXPECT_TRUE(pair_->waitInSync(kSyncMs)) << logs();
    EXPECT_EQ(files(SyncthingPair::A), files(SyncthingPair::B));
    EXPECT_EQ(files(SyncthingPair::A).size(), 2)
        << files(SyncthingPair::A).join(u' ').toStdString();
    QStringList texts;
    for (const QString& file : files(SyncthingPair::A)) {
        const QByteArray onA = ReadAll(pair_->folder(SyncthingPair::A) + QLatin1Char('/') + file);
        EXPECT_EQ(onA, ReadAll(pair_->folder(SyncthingPair::B) + QLatin1Char('/') + file));
        texts.append(cp932::Decode(onA));
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("A の文\r\n"), QStringLiteral("B の文\r\n")}));
}

// A peer renames a symbolic link into the place of the item that B shows and has unsaved typing
// in (Syncthing brings links over as links). B never reads the link's target, which Syncthing
// would send back to the peer as another version, and never writes through it: the user's file
// that the link names stays as it was on both sides, and the typing stays in the memo.
TEST_F(SyncthingTest, ALinkSyncedInFromThePeerIsNeitherReadNorWrittenThrough) {
    ASSERT_TRUE(writeOnBothSides(QStringLiteral("リンク"), Sjis("共有の文\r\n")));
    ASSERT_TRUE(writeOnBothSides(QStringLiteral("別"), Sjis("別の項目\r\n")));
    const QString secret = pair_->base(SyncthingPair::B) + QStringLiteral("/secret");
    ASSERT_TRUE(WriteAsAnotherProgram(secret, "the user's secret\n"));
    ASSERT_NO_FATAL_FAILURE(
        program_.start(pair_->base(SyncthingPair::B), QStringLiteral("リンク")));
    ASSERT_TRUE(program_.type(QStringLiteral("打った")));

    // On A: a link named as the item, renamed over it.
    const QString onA = item(SyncthingPair::A, QStringLiteral("リンク"));
    ASSERT_TRUE(QFile::link(secret, onA + QStringLiteral(".new")));
    ASSERT_EQ(::rename(QFile::encodeName(onA + QStringLiteral(".new")).constData(),
                       QFile::encodeName(onA).constData()),
              0);
    const QString onB = item(SyncthingPair::B, QStringLiteral("リンク"));
    ASSERT_TRUE(process::WaitUntil([&] { return QFileInfo(onB).isSymLink(); }, kSyncMs)) << logs();

    // The link leaves the list; the memo keeps the typing.
    EXPECT_TRUE(program_.waitFor(
        [&] { return !program_.list().contains(QStringLiteral("リンク")); }, kSyncMs))
        << program_.describe();
    EXPECT_EQ(program_.memo(), QStringLiteral("共有の文\n打った"));
    // Leaving the item saves it: the save is refused instead of going through the link.
    ASSERT_TRUE(program_.show(QStringLiteral("別")));
    EXPECT_TRUE(pair_->waitInSync(kSyncMs)) << logs();
    EXPECT_EQ(ReadAll(secret), "the user's secret\n");
    EXPECT_TRUE(QFileInfo(onB).isSymLink());
    for (const SyncthingPair::Side side : {SyncthingPair::A, SyncthingPair::B}) {
        const QDir memoFolder(pair_->folder(side));
        for (const QString& file : memoFolder.entryList(QDir::Files | QDir::NoSymLinks))
            EXPECT_NE(ReadAll(memoFolder.filePath(file)), "the user's secret\n")
                << file.toStdString();
    }
}

// The pair itself: files cross both ways, a paused side takes nothing until it goes on, and the
// end of the pair ends both sides' monitors and workers, a paused side's too.
TEST(SyncthingPairTest, KeepsFoldersInStepHoldsBackAPausedSideAndEndsEveryProcess) {
    if (SyncthingPair::program().isEmpty())
        GTEST_SKIP() << "syncthing is not installed (./scripts/test installs it with "
                        "scripts/deps.sh test)";
    QList<qint64> processes;
    {
        SyncthingPair pair(QStringLiteral("shared"));
        ASSERT_TRUE(pair.start()) << pair.error().toStdString();
        processes = pair.processIds(SyncthingPair::A) + pair.processIds(SyncthingPair::B);
        ASSERT_EQ(processes.size(), 4);
        ASSERT_TRUE(pair.waitConnected(kSyncMs)) << pair.logTail(SyncthingPair::B).constData();

        const struct {
            SyncthingPair::Side from, to;
            QString name;
        } crossings[] = {{SyncthingPair::A, SyncthingPair::B, QStringLiteral("/a.txt")},
                         {SyncthingPair::B, SyncthingPair::A, QStringLiteral("/b.txt")}};
        for (const auto& c : crossings) {
            SCOPED_TRACE(c.name.toStdString());
            ASSERT_TRUE(WriteAsAnotherProgram(pair.folder(c.from) + c.name, "crossing"));
            EXPECT_TRUE(process::WaitUntil(
                [&] { return ReadAll(pair.folder(c.to) + c.name) == "crossing"; }, kSyncMs));
        }

        ASSERT_TRUE(pair.pause(SyncthingPair::B));
        ASSERT_TRUE(WriteAsAnotherProgram(pair.folder(SyncthingPair::A) + "/c.txt", "held"));
        ASSERT_TRUE(pair.scan(SyncthingPair::A));
        // B's worker is stopped: it does not even answer. A knows that B lacks the file.
        EXPECT_FALSE(pair.answers(SyncthingPair::B));
        EXPECT_TRUE(pair.answers(SyncthingPair::A));
        EXPECT_TRUE(
            process::WaitUntil([&] { return pair.otherNeeds(SyncthingPair::A) > 0; }, kSyncMs));
        EXPECT_FALSE(QFileInfo::exists(pair.folder(SyncthingPair::B) + "/c.txt"));
        ASSERT_TRUE(pair.resume(SyncthingPair::B));
        EXPECT_TRUE(process::WaitUntil(
            [&] { return ReadAll(pair.folder(SyncthingPair::B) + "/c.txt") == "held"; }, kSyncMs));
        EXPECT_TRUE(pair.waitInSync(kSyncMs));
        for (const qint64 id : processes)
            EXPECT_TRUE(SyncthingPair::isRunning(id)) << id;
        // Ended while paused.
        ASSERT_TRUE(pair.pause(SyncthingPair::A));
    }
    for (const qint64 id : processes)
        EXPECT_TRUE(process::WaitUntil([&] { return !SyncthingPair::isRunning(id); }, 10000))
            << "process " << id << " still runs";
}

}  // namespace

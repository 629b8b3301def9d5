// The program ended by SIGKILL: the journal gives back what was typed, and a kill during a save
// never leaves a damaged item file.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <string>

#include "storage/Cp932.h"
#include "storage/Journal.h"
#include "support/Process.h"
#include "support/TempFolder.h"

namespace journal = storage::journal;

namespace {

class CrashProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_.base() + QStringLiteral("penoka");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENOKA_PROGRAM), program_));
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        for (QProcess* running : {&driver_, &program_process_})
            process::EndIfRunning(*running);
    }

    // Starts the executable with the private runtime and state folders.
    void launch(QProcess& process, const QString& executable, const QStringList& args) {
        process::Launch(process, executable, args,
                        {{QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path()},
                         {QStringLiteral("XDG_STATE_HOME"), state_.path()}});
    }

    static void killHard(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit);
    }

    // The journal of the program folder in the processes' state folder.
    QString journalPath() const {
        return state_.path() + QStringLiteral("/penoka/") +
               QFileInfo(journal::JournalPath(folder_.base())).fileName();
    }

    std::optional<journal::Entry> journalEntry() const {
        QFile file(journalPath());
        journal::Entry entry;
        if (!file.open(QIODevice::ReadOnly) || !journal::Parse(file.readAll(), &entry))
            return std::nullopt;
        return entry;
    }

    // A whole settings file that names the last item (UTF-8).
    void writeSettings(const char* lastItem) const {
        folder_.writeFile(QStringLiteral("ペノカ.ini"),
                          Sjis((QByteArray("[項目]\r\n項目名=") + lastItem +
                                "\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\n"
                                "Style=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\nTop=169\r\n"
                                "Width=210\r\nHeight=201\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n")
                                   .constData()));
    }

    TempFolder folder_;
    QTemporaryDir runtime_;
    QTemporaryDir state_;
    QString program_;
    QProcess driver_;
    QProcess program_process_;
};

TEST_F(CrashProcessTest, TypedTextComesBackAfterAKill) {
    folder_.writeItem(QStringLiteral("A"), "alpha");
    folder_.writeItem(QStringLiteral("買い物"), Sjis("牛乳\r\n"));
    writeSettings("A");

    // Typed into the item chosen in the list, then the process is killed once the journal holds
    // the text: the settings file still names A and the item file holds the old text.
    ASSERT_NO_FATAL_FAILURE(launch(
        driver_, QStringLiteral(PENOKA_DRIVER),
        {QStringLiteral("type"), folder_.base(), QStringLiteral("買い物"), QStringLiteral("卵")}));
    ASSERT_TRUE(process::WaitForLine(driver_, "typed"));
    ASSERT_TRUE(process::WaitUntil([&] {
        const auto entry = journalEntry();
        return entry && entry->content.text == Sjis("牛乳\r\n卵");
    }));
    killHard(driver_);
    EXPECT_EQ(journalEntry()->name, Sjis("買い物"));
    EXPECT_EQ(folder_.readItem(QStringLiteral("買い物")), Sjis("牛乳\r\n"));

    // The program started again tells that it gave the text back (once it runs) ...
    ASSERT_NO_FATAL_FAILURE(launch(program_process_, program_, {}));
    program_process_.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(process::WaitForLine(
        program_process_,
        "penoka: " +
            QStringLiteral("前回の終了までに保存されなかったテキストを元に戻しました。").toUtf8()));
    EXPECT_EQ(folder_.readItem(QStringLiteral("買い物")), Sjis("牛乳\r\n"));
    // ... and holds it, for the item, marked as modified: the close saves it and names the item.
    ::kill(static_cast<pid_t>(program_process_.processId()), SIGTERM);
    ASSERT_TRUE(program_process_.waitForFinished(10000));
    EXPECT_EQ(program_process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_process_.exitCode(), 0);
    EXPECT_EQ(folder_.readItem(QStringLiteral("買い物")), Sjis("牛乳\r\n卵"));
    EXPECT_EQ(folder_.readItem(QStringLiteral("A")), QByteArray("alpha"));
    EXPECT_TRUE(folder_.readFile(QStringLiteral("ペノカ.ini")).contains(Sjis("項目名=買い物\r\n")));
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

// A large memo (past the limit for typing, so edited by deleting): the journal holds the base
// once and then only what each key changed; after a kill the next start gives the text back.
TEST_F(CrashProcessTest, EditsOfALargeMemoComeBackAfterAKill) {
    QByteArray big;
    for (int i = 0; big.size() < 2 * 1024 * 1024; ++i)
        big += Sjis("大きなメモの一行 ") + QByteArray::number(i) + "\r\n";
    folder_.writeItem(QStringLiteral("大"), big);
    folder_.writeItem(QStringLiteral("A"), "alpha");
    writeSettings("A");
    // Three keys: the last line break (two bytes) and the two characters before it.
    const QByteArray expected = big.chopped(4);

    ASSERT_NO_FATAL_FAILURE(launch(
        driver_, QStringLiteral(PENOKA_DRIVER),
        {QStringLiteral("erase"), folder_.base(), QStringLiteral("大"), QStringLiteral("3")}));
    ASSERT_TRUE(process::WaitForLine(driver_, "erased"));
    ASSERT_TRUE(process::WaitUntil([&] {
        const auto entry = journalEntry();
        return entry && entry->content.text == expected;
    }));
    const qint64 journalSize = QFileInfo(journalPath()).size();
    killHard(driver_);
    EXPECT_LT(journalSize, big.size() + 1000);
    EXPECT_EQ(folder_.readItem(QStringLiteral("大")), big);

    ASSERT_NO_FATAL_FAILURE(launch(program_process_, program_, {}));
    program_process_.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(process::WaitForLine(
        program_process_,
        "penoka: " +
            QStringLiteral("前回の終了までに保存されなかったテキストを元に戻しました。").toUtf8(),
        60000));
    ::kill(static_cast<pid_t>(program_process_.processId()), SIGTERM);
    ASSERT_TRUE(program_process_.waitForFinished(30000));
    EXPECT_EQ(program_process_.exitCode(), 0);
    EXPECT_EQ(folder_.readItem(QStringLiteral("大")), expected);
    EXPECT_FALSE(QFileInfo::exists(journalPath()));
}

// An item file after a kill during its save: one whole version, never a mix, a cut or nothing.
TEST_F(CrashProcessTest, KillDuringSavesOfALargeMemoLeavesAWholeFile) {
    // About 2 MB: a first and a last line that each save changes, lines of text between them.
    QByteArray body;
    for (int i = 0; body.size() < 2 * 1024 * 1024; ++i)
        body += Sjis("行") + QByteArray::number(i) + " the quick brown fox jumps over the dog\r\n";
    const auto version = [&](const QByteArray& k) {
        return "first " + k + "\r\n" + body + "last " + k + "\r\n";
    };
    folder_.writeItem(QStringLiteral("大"), version("0"));
    writeSettings("大");

    constexpr int kRuns = 8;
    // The moments of the kills are random; PENOKA_KILL_SEED repeats the run of a given seed.
    bool seedSet = false;
    const quint32 seed = qEnvironmentVariableIsSet("PENOKA_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("PENOKA_KILL_SEED", &seedSet))
                             : QRandomGenerator::global()->generate();
    ASSERT_TRUE(seedSet || !qEnvironmentVariableIsSet("PENOKA_KILL_SEED"))
        << "PENOKA_KILL_SEED is not a number";
    std::fprintf(stderr, "kill seed: %u (repeat with PENOKA_KILL_SEED=%u)\n", seed, seed);
    RecordProperty("kill_seed", std::to_string(seed));
    SCOPED_TRACE("PENOKA_KILL_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);
    qint64 versionsSeen = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(launch(driver_, QStringLiteral(PENOKA_DRIVER),
                                       {QStringLiteral("saves"), folder_.base()}));
        // The kill comes during the save it waits for or a little after it.
        // The first run waits for the second save, so at least one save is known complete.
        const int save = run == 0 ? 2 : int(random.bounded(1, 4));
        ASSERT_TRUE(process::WaitForLine(driver_, "saving " + QByteArray::number(save)));
        QElapsedTimer spin;
        spin.start();
        const qint64 delayUs = random.bounded(0, 60000);
        while (spin.nsecsElapsed() / 1000 < delayUs) {
        }
        killHard(driver_);

        const QByteArray file = folder_.readItem(QStringLiteral("大"));
        ASSERT_TRUE(file.startsWith("first ")) << file.size() << " bytes";
        const QByteArray k = file.mid(6, file.indexOf("\r\n") - 6);
        EXPECT_TRUE(file == version(k)) << "a damaged file of " << file.size() << " bytes";
        versionsSeen += k.toInt();
        // The next run starts from the version found.
        folder_.writeItem(QStringLiteral("大"), version("0"));
    }
    // The kills did land after saves: the file moved on from the version written first.
    EXPECT_GE(versionsSeen, 1);
    RecordProperty("versions_saved", int(versionsSeen));
}

}  // namespace

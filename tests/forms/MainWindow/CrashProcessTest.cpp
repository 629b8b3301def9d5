// The program ended by SIGKILL: the journal gives back what was typed, and a kill during a save
// never leaves a damaged item file.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "storage/Cp932.h"
#include "storage/Journal.h"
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
        for (QProcess* process : {&driver_, &program_process_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void launch(QProcess& process, const QString& executable, const QStringList& args) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state_.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::tempPath());
        process.start(executable, args);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Reads the process's output until a line equal to line arrives; false when the time runs
    // out or the process ends first.
    static bool waitForLine(QProcess& process, const QByteArray& line, int milliseconds = 30000) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            while (process.canReadLine())
                if (process.readLine().trimmed() == line)
                    return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return false;
    }

    // Waits until the condition holds; false when the time runs out.
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
        QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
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
    launch(
        driver_, QStringLiteral(PENOKA_DRIVER),
        {QStringLiteral("type"), folder_.base(), QStringLiteral("買い物"), QStringLiteral("卵")});
    ASSERT_TRUE(waitForLine(driver_, "typed"));
    ASSERT_TRUE(waitUntil([&] {
        const auto entry = journalEntry();
        return entry && entry->content.text == Sjis("牛乳\r\n卵");
    }));
    killHard(driver_);
    EXPECT_EQ(journalEntry()->name, Sjis("買い物"));
    EXPECT_EQ(folder_.readItem(QStringLiteral("買い物")), Sjis("牛乳\r\n"));

    // The program started again tells that it gave the text back (once it runs) ...
    launch(program_process_, program_, {});
    program_process_.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(waitForLine(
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
    QRandomGenerator random(QRandomGenerator::global()->generate());
    qint64 versionsSeen = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        launch(driver_, QStringLiteral(PENOKA_DRIVER), {QStringLiteral("saves"), folder_.base()});
        // The kill comes during the save it waits for or a little after it.
        // The first run waits for the second save, so at least one save is known complete.
        const int save = run == 0 ? 2 : int(random.bounded(1, 4));
        ASSERT_TRUE(waitForLine(driver_, "saving " + QByteArray::number(save)));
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

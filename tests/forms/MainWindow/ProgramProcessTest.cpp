// The built program as a process: one running copy, and the end by SIGTERM.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "storage/Cp932.h"
#include "support/TempFolder.h"

namespace {

class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program folder of its own: the program keeps its files beside itself.
        program_ = folder_.base() + QStringLiteral("penoka");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PENOKA_PROGRAM), program_));
        // A private runtime folder, so that no other running copy counts.
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        for (QProcess* process : {&first_, &second_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void launch(QProcess& process, const QMap<QString, QString>& extra = {},
                std::function<void()> beforeStart = {}) {
        if (beforeStart)
            process.setChildProcessModifier(beforeStart);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::tempPath());  // not the program's folder
        process.start(program_, {});
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits until the condition holds; false when the time runs out.
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
        QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Waits until the copy runs: its window exists and SIGTERM reaches its close. The running
    // copy's token then holds its process id.
    bool waitRunning(const QProcess& process) const {
        const QString token = runtime_.path() + QStringLiteral("/TfrmPenoka.lock");
        const QByteArray id = QByteArray::number(process.processId()) + '\n';
        return waitUntil([&] {
            QFile file(token);
            return process.state() == QProcess::Running && file.open(QIODevice::ReadOnly) &&
                   file.readAll() == id;
        });
    }

    // Every file below the program folder with its bytes and its time of change.
    QMap<QString, QPair<QByteArray, qint64>> snapshot() const {
        QMap<QString, QPair<QByteArray, qint64>> files;
        QDirIterator it(folder_.base(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.insert(info.filePath(),
                         {file.readAll(), info.lastModified().toMSecsSinceEpoch()});
        }
        return files;
    }

    static void terminate(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    }

    TempFolder folder_;
    QTemporaryDir runtime_;
    QString program_;
    QProcess first_;
    QProcess second_;
};

TEST_F(ProgramProcessTest, SecondCopyEndsAtOnceAndLeavesTheFirstAlone) {
    launch(first_);
    ASSERT_TRUE(waitRunning(first_));
    const auto before = snapshot();

    launch(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0);

    EXPECT_EQ(first_.state(), QProcess::Running);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(folder_.settingsPath()));

    terminate(first_);
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
}

TEST_F(ProgramProcessTest, SecondStartBringsTheFirstWindowForward) {
    const QMap<QString, QString> logging{
        {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("penoka.instance.debug=true")}};
    launch(first_, logging);
    ASSERT_TRUE(waitRunning(first_));

    launch(second_, logging);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second_.exitCode(), 0);

    // The first copy restored, showed and raised its window.
    QByteArray log;
    QDeadlineTimer deadline(10000);
    while (!log.contains("brought forward") && !deadline.hasExpired()) {
        first_.waitForReadyRead(100);
        log += first_.readAllStandardError();
    }
    EXPECT_TRUE(log.contains("brought forward: minimized false visible true")) << log.constData();
    EXPECT_EQ(first_.state(), QProcess::Running);

    terminate(first_);
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_EQ(first_.exitCode(), 0);
}

// A program folder without write bits (a system-wide install): the memos and settings go to the
// user's data folder, and the window closes normally; the program folder stays as it was.
TEST_F(ProgramProcessTest, ReadOnlyProgramFolderKeepsTheFilesInTheUsersDataFolder) {
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    const QString dataFolder = dataHome.path() + QStringLiteral("/penoka/");
    const QFile::Permissions writable = QFile::permissions(folder_.base()) | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(folder_.base(), QFile::ReadOwner | QFile::ExeOwner |
                                                          QFile::ReadGroup | QFile::ExeGroup |
                                                          QFile::ReadOther | QFile::ExeOther));
    const auto before = snapshot();

    launch(first_, {{QStringLiteral("XDG_DATA_HOME"), dataHome.path()}});
    const bool ready = waitRunning(first_);
    const bool created = QFileInfo::exists(dataFolder + QStringLiteral("Penmemo/メモ1.txt"));
    terminate(first_);
    const bool finished = first_.waitForFinished(10000);
    const auto after = snapshot();
    QFile::setPermissions(folder_.base(), writable);

    EXPECT_TRUE(created);
    EXPECT_TRUE(ready);
    ASSERT_TRUE(finished);
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("ペノカ.ini")));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo::exists(folder_.base() + QStringLiteral("Penmemo")));
}

TEST_F(ProgramProcessTest, SigtermRunsTheCloseSequenceAndEndsWithZero) {
    launch(first_);
    ASSERT_TRUE(waitRunning(first_));

    terminate(first_);

    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
    const QByteArray settings = folder_.readFile(QStringLiteral("ペノカ.ini"));
    EXPECT_TRUE(settings.contains(Sjis("[項目]\r\n項目名=メモ1\r\n")))
        << cp932::Decode(settings).toStdString();
    EXPECT_TRUE(settings.contains("Lock=1\r\n"));

    // The next start is a second start: it shows the last item again, and a copy can run.
    launch(second_);
    ASSERT_TRUE(waitRunning(second_));
    terminate(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitCode(), 0);
}

// A SIGTERM before the window exists ends the program with 0 and nothing written. The signal is
// made to arrive before the program's first instruction: it is raised while blocked in the
// starting process, and the blocked state and the pending signal carry over into the program.
TEST_F(ProgramProcessTest, SigtermBeforeTheWindowExistsEndsWithZeroWritingNothing) {
    launch(first_, {}, [] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        ::raise(SIGTERM);
    });

    ASSERT_TRUE(first_.waitForFinished(20000)) << "the signal was lost";
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder_.settingsPath()));
    EXPECT_FALSE(QFileInfo::exists(folder_.memoFolder()));
}

// A settings file that is no regular file counts as one that cannot be opened: the program
// starts, runs and ends as without one, and the thing stays as it was.
TEST_F(ProgramProcessTest, SettingsPathThatIsNoRegularFileNeitherHangsNorCrashes) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
        std::function<bool(const QFileInfo&)> unchanged;
    } cases[] = {
        {"FIFO",
         [](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
         },
         [](const QFileInfo& info) {
             return info.exists() && !info.isFile() && !info.isSymLink();
         }},
        {"link to /dev/zero",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
         [](const QFileInfo& info) {
             return info.isSymLink() && info.symLinkTarget() == QStringLiteral("/dev/zero");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder_.settingsPath());
        // The item of the empty name, which a start without settings shows.
        folder_.writeItem(QString(), "shown");
        ASSERT_TRUE(c.make(folder_.settingsPath()));

        launch(first_);
        ASSERT_TRUE(waitRunning(first_));
        terminate(first_);
        ASSERT_TRUE(first_.waitForFinished(20000));
        EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first_.exitCode(), 0);
        EXPECT_TRUE(c.unchanged(QFileInfo(folder_.settingsPath())));
    }
}

// A save cut off by a kill leaves its temporary file; the next start removes it, and nothing else.
TEST_F(ProgramProcessTest, StartRemovesTemporaryFilesLeftByAnEndedCopy) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a process id that no longer runs
    const QString leftover = QStringLiteral("~penoka-%1-7f.tmp").arg(child);
    folder_.writeItem(QString(), "shown");  // the item a start without settings shows
    folder_.writeFile(QStringLiteral("Penmemo/") + leftover, "half a save");
    folder_.writeFile(leftover, "half a settings file");
    folder_.writeFile(QStringLiteral("Penmemo/mine.tmp"), "someone else's");

    launch(first_);
    ASSERT_TRUE(waitRunning(first_));
    EXPECT_FALSE(folder_.exists(leftover));
    // The memo folder's once the window is shown.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !folder_.exists(QStringLiteral("Penmemo/") + leftover); }, 10000));
    EXPECT_TRUE(folder_.exists(QStringLiteral("Penmemo/mine.tmp")));
    EXPECT_TRUE(folder_.exists(QStringLiteral("Penmemo/.txt")));
}

// Printing's libraries wait until the first print: the running program maps neither Qt Print
// Support nor its print module, though the module lies beside it.
TEST_F(ProgramProcessTest, StartMapsNoPrintingLibrary) {
    const QString module = folder_.base() + QStringLiteral("penoka-print.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENOKA_PRINT_MODULE), module));
    folder_.writeItem(QString(), "shown");

    launch(first_);
    ASSERT_TRUE(waitRunning(first_));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first_.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets"));  // the list is the program's
    EXPECT_FALSE(mapped.contains("libQt6PrintSupport"));
    EXPECT_FALSE(mapped.contains("penoka-print"));
}

}  // namespace

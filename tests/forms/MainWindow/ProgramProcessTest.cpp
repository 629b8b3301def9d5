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

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "storage/Cp932.h"
#include "support/Process.h"
#include "support/TempFolder.h"

namespace {

constexpr int kWaitMs = 20000;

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
        for (QProcess* running : {&first_, &second_})
            process::EndIfRunning(*running);
    }

    // Starts the program copy with the private runtime folder and the extra variables; the
    // step before the start runs in the child process.
    void launch(QProcess& process, const QMap<QString, QString>& extra = {},
                std::function<void()> beforeStart = {}) {
        if (beforeStart)
            process.setChildProcessModifier(beforeStart);
        QMap<QString, QString> environment = extra;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        process::Launch(process, program_, {}, environment);
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        return process::WaitUntil(condition, kWaitMs);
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
    ASSERT_NO_FATAL_FAILURE(launch(first_));
    ASSERT_TRUE(waitRunning(first_));
    const auto before = snapshot();

    ASSERT_NO_FATAL_FAILURE(launch(second_));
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
    ASSERT_NO_FATAL_FAILURE(launch(first_, logging));
    ASSERT_TRUE(waitRunning(first_));

    ASSERT_NO_FATAL_FAILURE(launch(second_, logging));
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

    ASSERT_NO_FATAL_FAILURE(launch(first_, {{QStringLiteral("XDG_DATA_HOME"), dataHome.path()}}));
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

// A folder that takes no writes for the time of a test, for root as well: a read-only bind mount
// of itself when the process may mount, otherwise (no root) its write bits cleared.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& folder)
        : path_(QFile::encodeName(QDir::cleanPath(folder))),
          permissions_(QFile::permissions(folder)) {
        if (::getuid() == 0) {
            mounted_ =
                ::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) == 0;
            made_ = mounted_ && ::mount(nullptr, path_.constData(), nullptr,
                                        MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        } else {
            made_ = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~UnwritableFolder() {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
        else
            QFile::setPermissions(QFile::decodeName(path_), permissions_);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool made() const { return made_; }

private:
    QByteArray path_;
    QFile::Permissions permissions_;
    bool mounted_ = false;
    bool made_ = false;
};

// A program folder that cannot be written and holds memos: the first start that keeps the memos
// in the user's data folder says where they are now and why; the next start says nothing more.
TEST_F(ProgramProcessTest, MemosLeftInAnUnwritableProgramFolderAreToldOfOnce) {
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    folder_.writeItem(QStringLiteral("前の項目"), Sjis("これまでのメモ"));
    const auto before = snapshot();
    const QString notice = QStringLiteral(
                               "ﾌｫﾙﾀﾞ %1 には書き込めないため、ﾒﾓ は今後 %2/penoka/Penmemo "
                               "に保存します。これまでの ﾒﾓ は %1/Penmemo に残っています。")
                               .arg(QDir::cleanPath(folder_.base()), dataHome.path());
    UnwritableFolder unwritable(folder_.base());
    if (!unwritable.made())
        GTEST_SKIP() << "this process may neither mount nor change the folder's permissions";
    ASSERT_FALSE(QFileInfo(folder_.base()).isWritable());

    // First start: the notice, beside the window.
    ASSERT_NO_FATAL_FAILURE(launch(first_, {{QStringLiteral("XDG_DATA_HOME"), dataHome.path()}}));
    ASSERT_TRUE(waitRunning(first_));
    QByteArray firstLog;
    const bool told = QTest::qWaitFor(
        [&] {
            firstLog += first_.readAllStandardError();
            return QString::fromUtf8(firstLog).contains(notice);
        },
        20000);
    terminate(first_);
    ASSERT_TRUE(first_.waitForFinished(10000));
    EXPECT_TRUE(told) << firstLog.toStdString();

    // Next start: the memo folder's leftovers are cleared at the moment the notice would come.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString leftover =
        dataHome.path() + QStringLiteral("/penoka/Penmemo/~penoka-%1-7f.tmp").arg(ended);
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_NO_FATAL_FAILURE(launch(second_, {{QStringLiteral("XDG_DATA_HOME"), dataHome.path()}}));
    ASSERT_TRUE(waitRunning(second_));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(leftover); }));
    terminate(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    const QByteArray secondLog = second_.readAllStandardError();
    EXPECT_FALSE(secondLog.contains("Penmemo")) << secondLog.toStdString();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProgramProcessTest, SigtermRunsTheCloseSequenceAndEndsWithZero) {
    ASSERT_NO_FATAL_FAILURE(launch(first_));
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
    ASSERT_NO_FATAL_FAILURE(launch(second_));
    ASSERT_TRUE(waitRunning(second_));
    terminate(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitCode(), 0);
}

// A SIGTERM before the window exists ends the program with 0 and nothing written. The signal is
// made to arrive before the program's first instruction: it is raised while blocked in the
// starting process, and the blocked state and the pending signal carry over into the program.
TEST_F(ProgramProcessTest, SigtermBeforeTheWindowExistsEndsWithZeroWritingNothing) {
    ASSERT_NO_FATAL_FAILURE(launch(first_, {}, [] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        ::raise(SIGTERM);
    }));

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

        ASSERT_NO_FATAL_FAILURE(launch(first_));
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
    // A journal's, in the state folder.
    QTemporaryDir stateHome;
    ASSERT_TRUE(stateHome.isValid());
    const QString stateFolder = stateHome.path() + QStringLiteral("/penoka/");
    ASSERT_TRUE(QDir().mkpath(stateFolder));
    QFile journalLeftover(stateFolder + leftover);
    ASSERT_TRUE(journalLeftover.open(QIODevice::WriteOnly));
    journalLeftover.write("half a journal");
    journalLeftover.close();

    ASSERT_NO_FATAL_FAILURE(launch(first_, {{QStringLiteral("XDG_STATE_HOME"), stateHome.path()}}));
    ASSERT_TRUE(waitRunning(first_));
    EXPECT_FALSE(folder_.exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(stateFolder + leftover));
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

    ASSERT_NO_FATAL_FAILURE(launch(first_));
    ASSERT_TRUE(waitRunning(first_));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(first_.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets"));  // the list is the program's
    EXPECT_FALSE(mapped.contains("libQt6PrintSupport"));
    EXPECT_FALSE(mapped.contains("penoka-print"));
}

}  // namespace

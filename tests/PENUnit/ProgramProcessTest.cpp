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
#include <QThread>

#include <csignal>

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

    void launch(QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::tempPath());  // not the program's folder
        process.start(program_, {});
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits until the path exists; false when the time runs out.
    static bool waitFor(const QString& path, int milliseconds = 20000) {
        QDeadlineTimer deadline(milliseconds);
        while (!QFileInfo::exists(path)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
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
    ASSERT_TRUE(waitFor(folder_.base() + QStringLiteral("Penmemo/メモ1.txt")));
    QThread::msleep(300);  // the first copy is up and idle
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

TEST_F(ProgramProcessTest, SigtermRunsTheCloseSequenceAndEndsWithZero) {
    launch(first_);
    ASSERT_TRUE(waitFor(folder_.base() + QStringLiteral("Penmemo/メモ1.txt")));
    QThread::msleep(300);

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
    QThread::msleep(500);
    EXPECT_EQ(second_.state(), QProcess::Running);
    terminate(second_);
    ASSERT_TRUE(second_.waitForFinished(10000));
    EXPECT_EQ(second_.exitCode(), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <memory>

#include "platform/SingleInstance.h"

using platform::SingleInstance;

namespace {

// The other copies of the program are this test binary started again with one of these modes.
constexpr char kModeVariable[] = "PENOKA_INSTANCE_MODE";
constexpr int kAcquired = 10;
constexpr int kRefused = 20;
const QString kTokenName = QStringLiteral("PenokaTest");

// A private runtime folder, set before anything asks for it; the other copies inherit it.
struct PrivateRuntimeFolder {
    std::unique_ptr<QTemporaryDir> dir;
    PrivateRuntimeFolder() {
        if (qEnvironmentVariableIsSet(kModeVariable))
            return;
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
    }
};
const PrivateRuntimeFolder runtimeFolder;

QString tokenPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           kTokenName + QStringLiteral(".lock");
}

// Starts another copy in the given mode: "probe" tries to take the token and gives it back,
// "crash" takes it and dies without giving it back, "hold" keeps it until its input closes.
class OtherCopy {
public:
    explicit OtherCopy(const char* mode) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kModeVariable), QString::fromLatin1(mode));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SingleInstanceOtherCopy.Run")});
    }

    // The answer of a "hold" copy once it has tried to take the token: true when it holds it.
    // Its output holds the test runner's lines as well.
    bool holds() {
        for (;;) {
            while (!process_.canReadLine()) {
                if (!process_.waitForReadyRead(30000))
                    return false;
            }
            const QByteArray line = process_.readLine().trimmed();
            if (line == "held" || line == "refused")
                return line == "held";
        }
    }

    // Ends the copy (a "hold" copy gives its token back) and returns its exit code.
    int finish() {
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(30000));
        return process_.exitCode();
    }

private:
    QProcess process_;
};

int probe() {
    return OtherCopy("probe").finish();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtimeFolder.dir && runtimeFolder.dir->isValid());
        ASSERT_TRUE(tokenPath().startsWith(runtimeFolder.dir->path()));
        QFile::remove(tokenPath());
    }
};

}  // namespace

// The body of the other copies; skipped in an ordinary run.
TEST(SingleInstanceOtherCopy, Run) {
    const QByteArray mode = qgetenv(kModeVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as another copy";

    auto instance = std::make_unique<SingleInstance>(kTokenName);
    const bool acquired = instance->acquire();
    if (mode == "hold") {
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write(acquired ? "held\n" : "refused\n");
        out.flush();
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        in.readAll();  // until the test closes our input
    }
    if (mode != "crash")
        instance.reset();
    ::_exit(acquired ? kAcquired : kRefused);
}

TEST_F(SingleInstanceTest, SecondCopyIsRefusedUntilTheFirstEnds) {
    auto first = std::make_unique<SingleInstance>(kTokenName);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()) << "the holder keeps its token";
    EXPECT_EQ(probe(), kRefused);
    EXPECT_EQ(probe(), kRefused) << "a refused copy leaves the token with its holder";

    first.reset();
    EXPECT_FALSE(QFile::exists(tokenPath()));
    EXPECT_EQ(probe(), kAcquired);
}

TEST_F(SingleInstanceTest, RefusedCopyLeavesTheRunningOneUntouched) {
    OtherCopy running("hold");
    ASSERT_TRUE(running.holds());
    QFile token(tokenPath());
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    const QByteArray before = token.readAll();
    token.close();

    {
        SingleInstance second(kTokenName);
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.acquire());
    }

    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    EXPECT_EQ(token.readAll(), before);
    token.close();
    EXPECT_EQ(probe(), kRefused) << "the running copy still holds its token";

    EXPECT_EQ(running.finish(), kAcquired);
    SingleInstance next(kTokenName);
    EXPECT_TRUE(next.acquire());
}

TEST_F(SingleInstanceTest, TokenOfACrashedCopyDoesNotBlock) {
    EXPECT_EQ(OtherCopy("crash").finish(), kAcquired);
    ASSERT_TRUE(QFile::exists(tokenPath())) << "the crashed copy left its token behind";

    SingleInstance next(kTokenName);
    EXPECT_TRUE(next.acquire());
    EXPECT_EQ(probe(), kRefused) << "the token now belongs to the new copy";
}

TEST_F(SingleInstanceTest, TokenLeftEmptyByACopyThatDiedWhileTakingItDoesNotBlock) {
    QFile token(tokenPath());
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    token.close();

    SingleInstance next(kTokenName);
    EXPECT_TRUE(next.acquire());
    EXPECT_EQ(probe(), kRefused);
}

// A copy that has created the token file but not yet locked it (its start held between the two
// steps) still owns that file: another copy takes the token without removing it, and the held
// copy's lock then fails, so exactly one of them runs.
TEST_F(SingleInstanceTest, StartHeldBetweenCreatingAndLockingItsTokenLeavesOneCopyRunning) {
    const QByteArray path = QFile::encodeName(tokenPath());
    const int held = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);

    SingleInstance other(kTokenName);
    EXPECT_TRUE(other.acquire());
    EXPECT_NE(::flock(held, LOCK_EX | LOCK_NB), 0) << "both copies would run";
    EXPECT_EQ(probe(), kRefused);
    ::close(held);
}

TEST_F(SingleInstanceTest, TokenNamesItsHolderOnceItRuns) {
    SingleInstance instance(kTokenName);
    ASSERT_TRUE(instance.acquire());
    QFile token(tokenPath());
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    EXPECT_EQ(token.readAll(), QByteArray());
    instance.setRunning();
    token.seek(0);
    EXPECT_EQ(token.readAll(), QByteArray::number(QCoreApplication::applicationPid()) + "\n");
}

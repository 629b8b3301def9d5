// The folder of the single-instance token and its channel is one that only this user can enter.
// Another local user (a second real user id: the test forks and takes the id of "nobody", so it
// runs as root) who takes the folder's name in the temporary folder first, opens it to all, puts
// a link there or holds a lock in it, neither keeps the program from starting nor reaches any
// file of the user's through it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/InstanceChannel.h"
#include "platform/RuntimeFolder.h"
#include "platform/SingleInstance.h"
#include "support/ScopedEnvironment.h"

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// Runs steps in a child process as the other user; true when they succeeded there. With hold,
// the child then waits until the pipe given closes (so that what it holds stays held).
bool AsOtherUser(const std::function<bool()>& steps, int* holdUntilClosed = nullptr) {
    int pipeEnds[2] = {-1, -1};
    if (holdUntilClosed && ::pipe(pipeEnds) != 0)
        return false;
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (holdUntilClosed)
            ::close(pipeEnds[1]);
        const bool done = ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0 &&
                          ::getuid() == kOtherUser && steps();
        const char answer = done ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &answer, 1);
        if (holdUntilClosed) {
            char byte;
            while (::read(pipeEnds[0], &byte, 1) > 0) {
            }
        }
        ::_exit(done ? 0 : 1);
    }
    ::close(ready[1]);
    char answer = 'n';
    const bool told = child > 0 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (holdUntilClosed) {
        ::close(pipeEnds[0]);
        *holdUntilClosed = pipeEnds[1];
        return told && answer == 'y';
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return told && answer == 'y';
}

class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a second user id needs root";
        ASSERT_TRUE(root_.isValid());
        // The other user may pass through the test's folder, and write into the temporary folder
        // as into /tmp (sticky, open to all).
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(temporary()));
        ASSERT_EQ(::chmod(QFile::encodeName(temporary()).constData(), 01777), 0);
    }

    QString temporary() const { return root_.path() + QStringLiteral("/tmp"); }
    QString cache() const { return root_.path() + QStringLiteral("/home/.cache/penoka"); }
    // Taken before any fork: the other user's process asks for this user's name.
    QString shared() const { return shared_; }
    QString fallback() const { return cache() + QStringLiteral("/runtime"); }
    static QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

    QTemporaryDir root_;
    const QString shared_ = temporary() + QStringLiteral("/penoka-") + QString::number(::geteuid());
};

}  // namespace

// What is at <temporary folder>/penoka-<uid> decides whether it is used; the folder chosen is
// always a real folder of this user's that no one else may enter.
TEST_F(RuntimeFolderTest, AFolderAnotherUserTookOrOpenedIsNeverUsed) {
    const QString ours = root_.path() + QStringLiteral("/ours");
    ASSERT_EQ(::mkdir(encoded(ours).constData(), 0700), 0);
    const struct {
        const char* what;
        std::function<bool()> make;  // run as this user (root)
        std::function<bool()> makeAsOther;
        bool used;
    } cases[] = {
        {"nothing there: made", {}, {}, true},
        {"another user's folder open to all",
         {},
         [&] {
             return ::mkdir(encoded(shared()).constData(), 0777) == 0 &&
                    ::chmod(encoded(shared()).constData(), 0777) == 0;
         },
         false},
        {"another user's private folder",
         {},
         [&] { return ::mkdir(encoded(shared()).constData(), 0700) == 0; },
         false},
        {"another user's link to a private folder of ours",
         {},
         [&] { return ::symlink(encoded(ours).constData(), encoded(shared()).constData()) == 0; },
         false},
        {"our own folder, but open to others",
         [&] {
             return ::mkdir(encoded(shared()).constData(), 0777) == 0 &&
                    ::chmod(encoded(shared()).constData(), 0777) == 0;
         },
         {},
         false},
        {"our own private folder",
         [&] { return ::mkdir(encoded(shared()).constData(), 0700) == 0; },
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(encoded(shared()).constData());
        ::rmdir(encoded(shared()).constData());
        if (c.make) {
            ASSERT_TRUE(c.make());
        }
        if (c.makeAsOther) {
            ASSERT_TRUE(AsOtherUser(c.makeAsOther));
        }
        const QString chosen = platform::ChoosePrivateRuntimeFolder({}, temporary(), cache());
        EXPECT_EQ(chosen, c.used ? shared() : fallback());
        EXPECT_TRUE(platform::IsPrivateFolder(chosen, false));
        struct stat status;
        ASSERT_EQ(::lstat(encoded(chosen).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
}

TEST_F(RuntimeFolderTest, TheSessionsRuntimeFolderIsUsedOnlyWhenPrivate) {
    const QString own = root_.path() + QStringLiteral("/run-own");
    const QString open = root_.path() + QStringLiteral("/run-open");
    const QString others = temporary() + QStringLiteral("/run-others");
    ASSERT_EQ(::mkdir(encoded(own).constData(), 0700), 0);
    ASSERT_EQ(::mkdir(encoded(open).constData(), 0755), 0);
    ASSERT_TRUE(AsOtherUser([&] { return ::mkdir(encoded(others).constData(), 0700) == 0; }));
    EXPECT_EQ(platform::ChoosePrivateRuntimeFolder(own, temporary(), cache()), own);
    EXPECT_EQ(platform::ChoosePrivateRuntimeFolder(open, temporary(), cache()), shared());
    EXPECT_EQ(platform::ChoosePrivateRuntimeFolder(others, temporary(), cache()), shared());
    EXPECT_EQ(
        platform::ChoosePrivateRuntimeFolder(QStringLiteral("relative/run"), temporary(), cache()),
        shared());
}

// Without XDG_RUNTIME_DIR (under su, sudo or ssh), another user who made the folder first, holds
// the lock in it and put a link from the token's name to the user's memo: the program takes its
// token all the same, in a folder of its own, and the memo stays as it was.
TEST_F(RuntimeFolderTest, AnotherUsersLockAndLinkNeitherStopTheStartNorTruncateAMemo) {
    const QString memo = root_.path() + QStringLiteral("/Penmemo/メモ1.txt");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(memo).path()));
    {
        QFile file(memo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's memo\r\n");
    }
    int release = -1;
    // Qt's own fallback folder too, so that nothing but the program's choice decides.
    const QString qtFallback = temporary() + QStringLiteral("/runtime-root");
    ASSERT_TRUE(AsOtherUser(
        [&] {
            if (::mkdir(encoded(qtFallback).constData(), 0700) != 0 ||
                ::mkdir(encoded(shared()).constData(), 0777) != 0 ||
                ::chmod(encoded(shared()).constData(), 0777) != 0)
                return false;
            const int lock =
                ::open(encoded(shared() + QStringLiteral("/PenokaTest.lock")).constData(),
                       O_RDWR | O_CREAT, 0666);
            return lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 &&
                   ::symlink(encoded(memo).constData(),
                             encoded(shared() + QStringLiteral("/PenokaLink.lock")).constData()) ==
                       0;
        },
        &release));

    {
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", {});
        const ScopedEnvironment tmp("TMPDIR", encoded(temporary()));
        const ScopedEnvironment cacheHome("XDG_CACHE_HOME", encoded(root_.path() + "/home/.cache"));
        for (const char* name : {"PenokaTest", "PenokaLink"}) {
            SCOPED_TRACE(name);
            platform::SingleInstance instance{QString::fromLatin1(name)};
            EXPECT_FALSE(instance.refused());
            EXPECT_TRUE(instance.acquire());
            instance.setRunning();
            const platform::InstanceChannel channel{QString::fromLatin1(name)};
            EXPECT_TRUE(channel.socketPath().startsWith(fallback() + QLatin1Char('/')))
                << channel.socketPath().toStdString();
        }
    }
    ::close(release);
    ::wait(nullptr);
    QFile file(memo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the user's memo\r\n");
}

// A link or a file of another kind at the token's own path (in a folder of the user's) is not
// followed: it is replaced by a token made exclusively.
TEST_F(RuntimeFolderTest, ALinkAtTheTokensPathIsReplacedNotFollowed) {
    const QString memo = root_.path() + QStringLiteral("/memo.txt");
    {
        QFile file(memo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("memo");
    }
    const QString runtime = root_.path() + QStringLiteral("/run");
    ASSERT_EQ(::mkdir(encoded(runtime).constData(), 0700), 0);
    ASSERT_EQ(
        ::symlink(encoded(memo).constData(), encoded(runtime + "/PenokaTest.lock").constData()), 0);
    const ScopedEnvironment variable("XDG_RUNTIME_DIR", encoded(runtime));
    {
        platform::SingleInstance instance(QStringLiteral("PenokaTest"));
        ASSERT_TRUE(instance.acquire());
        instance.setRunning();
        EXPECT_FALSE(QFileInfo(runtime + "/PenokaTest.lock").isSymLink());
    }
    QFile file(memo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "memo");
}

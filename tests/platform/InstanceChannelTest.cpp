#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/InstanceChannel.h"

namespace {

// The socket address of a path (the tests' paths fit).
sockaddr_un AddressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(),
                qMin(sizeof address.sun_path - 1, static_cast<size_t>(encoded.size())));
    return address;
}

// A socket of the test's own at the path that listens but never accepts. With ends_, it is
// closed without removing its file, as a copy that crashed leaves it.
class BareListener {
public:
    explicit BareListener(const QString& path) : socket_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        const sockaddr_un address = AddressOf(path);
        listening_ =
            socket_ >= 0 &&
            ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(socket_, 8) == 0;
    }
    ~BareListener() { end(); }
    bool listening() const { return listening_; }
    void end() {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

private:
    int socket_;
    bool listening_ = false;
};

// A client that speaks to the running copy as the test tells it, through a real socket.
class RawClient {
public:
    explicit RawClient(const QString& path)
        : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_un address = AddressOf(path);
        connected_ = socket_ >= 0 && ::connect(socket_, reinterpret_cast<const sockaddr*>(&address),
                                               sizeof address) == 0;
    }
    ~RawClient() {
        if (socket_ >= 0)
            ::close(socket_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // True when all of it went out; a connection the other end has closed cuts it short.
    bool send(const QByteArray& bytes) {
        return ::send(socket_, bytes.constData(), static_cast<size_t>(bytes.size()),
                      MSG_NOSIGNAL) == bytes.size();
    }

    void endSending() { ::shutdown(socket_, SHUT_WR); }

    // Whether the other end has read everything sent so far.
    bool allTaken() const {
        int queued = -1;
        return ::ioctl(socket_, SIOCOUTQ, &queued) == 0 && queued == 0;
    }

    // Whether the other end has closed the connection; never waits.
    bool closedByOtherEnd() const {
        char byte;
        const ssize_t count = ::recv(socket_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int socket_;
    bool connected_ = false;
};

// A second copy's request, sent from a thread of its own: the second copy's side runs blocking
// while the running copy answers from this thread's event loop. True when it was delivered.
bool RequestFromAnotherThread(const QString& name, int timeoutMs = 10000) {
    std::atomic<bool> delivered = false;
    std::unique_ptr<QThread> second(QThread::create(
        [&] { delivered = platform::InstanceChannel(name).requestRaise(timeoutMs); }));
    second->start();
    const bool finished = QTest::qWaitFor([&] { return second->isFinished(); }, timeoutMs + 5000);
    second->wait();
    return finished && delivered;
}

// A private runtime folder for each test, so that no running copy answers.
class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", saved_);
        platform::InstanceChannel::setIdleLimitMs(kDefaultIdleLimitMs);
    }

    // The idle limit of the program, and a short one for the tests that wait until the running
    // copy closes a silent connection.
    static constexpr int kDefaultIdleLimitMs = 2000;
    static constexpr int kShortIdleLimitMs = 300;

    QTemporaryDir runtime_;
    QByteArray saved_;
};

TEST_F(InstanceChannelTest, RequestReachesTheListeningCopy) {
    const QString name = QStringLiteral("ChannelTest");
    platform::InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(running.socketPath().startsWith(runtime_.path()));
    QSignalSpy raised(&running, &platform::InstanceChannel::raiseRequested);

    // The second copy's side runs blocking; the running copy answers from its event loop, so
    // the request goes from a thread of its own here.
    bool delivered = false;
    std::unique_ptr<QThread> second(
        QThread::create([&] { delivered = platform::InstanceChannel(name).requestRaise(10000); }));
    second->start();
    EXPECT_TRUE(raised.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->isFinished(); }, 10000));
    EXPECT_TRUE(delivered);
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(InstanceChannelTest, NoRunningCopyMeansNoDelivery) {
    EXPECT_FALSE(platform::InstanceChannel(QStringLiteral("Nobody")).requestRaise(1000));
}

// What may be at the socket's path when no copy answers: the request fails, and within its time
// even when something listens and never answers.
enum class NoAnswer { Nothing, RegularFile, LeftoverSocket, ListensButNeverAnswers };

std::string NameOf(NoAnswer what) {
    switch (what) {
        case NoAnswer::Nothing:
            return "Nothing";
        case NoAnswer::RegularFile:
            return "RegularFile";
        case NoAnswer::LeftoverSocket:
            return "LeftoverSocket";
        case NoAnswer::ListensButNeverAnswers:
            return "ListensButNeverAnswers";
    }
    return {};
}

class NoAnswerTest : public InstanceChannelTest, public ::testing::WithParamInterface<NoAnswer> {};

TEST_P(NoAnswerTest, RequestFailsWithinItsTime) {
    const platform::InstanceChannel second(QStringLiteral("Silent"));
    QFile file(second.socketPath());
    BareListener bare(second.socketPath());
    switch (GetParam()) {
        case NoAnswer::Nothing:
            bare.end();
            QFile::remove(second.socketPath());
            break;
        case NoAnswer::RegularFile:
            bare.end();
            QFile::remove(second.socketPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            break;
        case NoAnswer::LeftoverSocket:
            ASSERT_TRUE(bare.listening());
            bare.end();
            break;
        case NoAnswer::ListensButNeverAnswers:
            ASSERT_TRUE(bare.listening());
            break;
    }

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(second.requestRaise(500));
    EXPECT_LT(elapsed.elapsed(), 5000);
}

INSTANTIATE_TEST_SUITE_P(AtTheSocketsPath, NoAnswerTest,
                         ::testing::Values(NoAnswer::Nothing, NoAnswer::RegularFile,
                                           NoAnswer::LeftoverSocket,
                                           NoAnswer::ListensButNeverAnswers),
                         [](const ::testing::TestParamInfo<NoAnswer>& info) {
                             return NameOf(info.param);
                         });

// What a copy that crashed may leave at the socket's path: the next running copy replaces it and
// is reached.
class LeftoverTest : public InstanceChannelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LeftoverTest, SocketLeftByACrashedCopyIsReplaced) {
    const bool socketLeft = GetParam();
    const QString name = QStringLiteral("Leftover");
    platform::InstanceChannel running(name);
    if (socketLeft) {
        BareListener crashed(running.socketPath());
        ASSERT_TRUE(crashed.listening());
    } else {
        QFile leftover(running.socketPath());
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
    }
    ASSERT_TRUE(QFileInfo::exists(running.socketPath()));

    EXPECT_TRUE(running.listen());
    QSignalSpy raised(&running, &platform::InstanceChannel::raiseRequested);
    EXPECT_TRUE(RequestFromAnotherThread(name));
    EXPECT_EQ(raised.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(SocketOrFile, LeftoverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Socket" : "RegularFile";
                         });

// The socket is open to its owner only, and nothing else is left in the runtime folder.
TEST_F(InstanceChannelTest, SocketIsOpenToItsOwnerOnly) {
    platform::InstanceChannel running(QStringLiteral("Owner"));
    ASSERT_TRUE(running.listen());

    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath()).constData(), &file), 0);
    EXPECT_TRUE(S_ISSOCK(file.st_mode));
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(file.st_uid, ::getuid());
    EXPECT_EQ(QDir(runtime_.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Owner.socket")});
}

// The socket goes with the running copy, but not the one of a copy that has replaced it.
TEST_F(InstanceChannelTest, SocketGoesWithItsCopyOnly) {
    const QString name = QStringLiteral("Replaced");
    auto first = std::make_unique<platform::InstanceChannel>(name);
    ASSERT_TRUE(first->listen());
    auto second = std::make_unique<platform::InstanceChannel>(name);
    ASSERT_TRUE(second->listen());
    QSignalSpy raised(second.get(), &platform::InstanceChannel::raiseRequested);

    first.reset();
    EXPECT_TRUE(QFileInfo::exists(second->socketPath()));
    EXPECT_TRUE(RequestFromAnotherThread(name));
    EXPECT_EQ(raised.count(), 1);

    const QString path = second->socketPath();
    second.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(InstanceChannelTest, PathTooLongForASocketFailsCleanly) {
    const platform::InstanceChannel channel(QString(200, QLatin1Char('n')));
    platform::InstanceChannel running(QString(200, QLatin1Char('n')));
    EXPECT_FALSE(running.listen());
    EXPECT_FALSE(channel.requestRaise(1000));
    EXPECT_TRUE(
        QDir(runtime_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());
}

// Clients that do not send the request: none of them holds up the running copy, each is closed,
// and only the request asks for the window.
struct Client {
    const char* name;
    QByteArray first;   // sent at once
    QByteArray second;  // sent once the running copy has read the first part, when not empty
    bool endsSending;   // closes its sending side after that
    int raises;         // how often the window is asked for
};

void PrintTo(const Client& client, std::ostream* out) {
    *out << client.name;
}

class ClientTest : public InstanceChannelTest, public ::testing::WithParamInterface<Client> {};

TEST_P(ClientTest, OnlyTheRequestRaisesAndEveryConnectionIsClosed) {
    const Client& param = GetParam();
    // A client that sends everything at once need not keep the test for the full idle limit.
    if (param.second.isEmpty())
        platform::InstanceChannel::setIdleLimitMs(kShortIdleLimitMs);
    const QString name = QStringLiteral("Clients");
    platform::InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy raised(&running, &platform::InstanceChannel::raiseRequested);

    RawClient client(running.socketPath());
    ASSERT_TRUE(client.connected());
    if (!param.first.isEmpty())
        client.send(param.first);  // cut short when the running copy closes it first
    if (!param.second.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.allTaken(); }, 10000));
        EXPECT_FALSE(client.closedByOtherEnd());
        EXPECT_EQ(raised.count(), 0);
        ASSERT_TRUE(client.send(param.second));
    }
    if (param.endsSending)
        client.endSending();

    // A second copy is answered while the client may still be connected.
    EXPECT_TRUE(RequestFromAnotherThread(name));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.closedByOtherEnd(); }, 10000));
    EXPECT_EQ(raised.count(), param.raises + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClientTest,
    ::testing::Values(Client{"SendsNothing", {}, {}, false, 0},
                      Client{"SendsNothingAndEnds", {}, {}, true, 0},
                      Client{"Garbage", "GET / HTTP/1.0\r\n\r\n", {}, false, 0},
                      Client{"OtherWord", "RAISE\n", {}, false, 0},
                      Client{"CarriageReturn", "raise\r\n", {}, false, 0},
                      Client{"OverlongLine", QByteArray(1 << 16, 'r'), {}, false, 0},
                      Client{"RequestWithoutNewlineThenEnds", "raise", {}, true, 0},
                      Client{"RequestWithoutNewlineStalls", "rai", "se", false, 0},
                      Client{"RequestInTwoPieces", "rai", "se\n", false, 1},
                      Client{"RequestAndMore", "raise\nraise\n", {}, false, 1},
                      Client{"Request", "raise\n", {}, false, 1}),
    [](const ::testing::TestParamInfo<Client>& info) { return std::string(info.param.name); });

// Many clients that send nothing hold the running copy up no longer than their time allows.
TEST_F(InstanceChannelTest, ManySilentClientsDoNotKeepARequestOut) {
    platform::InstanceChannel::setIdleLimitMs(kShortIdleLimitMs);
    const QString name = QStringLiteral("Crowd");
    platform::InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy raised(&running, &platform::InstanceChannel::raiseRequested);
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < 12; ++i) {
        crowd.push_back(std::make_unique<RawClient>(running.socketPath()));
        ASSERT_TRUE(crowd.back()->connected());
    }

    EXPECT_TRUE(RequestFromAnotherThread(name, 20000));
    EXPECT_EQ(raised.count(), 1);
    for (const auto& client : crowd)
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->closedByOtherEnd(); }, 10000));
}

// A hundred connections held open by another process of the same user, sending nothing and
// never closing: a second copy is still answered within its usual time.
TEST_F(InstanceChannelTest, HeldConnectionsDoNotKeepARequestOut) {
    const QString name = QStringLiteral("Held");
    platform::InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy raised(&running, &platform::InstanceChannel::raiseRequested);

    // The holder: connects a hundred times, reports on the pipe and waits to be ended.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const sockaddr_un address = AddressOf(running.socketPath());
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        std::vector<int> held;
        for (int i = 0; i < 100; ++i) {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                held.push_back(socket);
        }
        const char count = static_cast<char>(held.size());
        if (::write(ready[1], &count, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char count = 0;
    const bool reported = ::read(ready[0], &count, 1) == 1;
    ::close(ready[0]);

    const bool delivered = reported && RequestFromAnotherThread(name, 3000);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(count, 100);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(raised.count(), 1);
}

// A process of another user that reaches the socket is not answered. Only root can be another
// user; the socket and its folder are opened to everyone for it.
TEST_F(InstanceChannelTest, AnotherUsersRequestIsNotAnswered) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    const QString name = QStringLiteral("Others");
    platform::InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy raised(&running, &platform::InstanceChannel::raiseRequested);
    const QByteArray path = QFile::encodeName(running.socketPath());
    const sockaddr_un address = AddressOf(running.socketPath());
    const QByteArray folder = QFile::encodeName(runtime_.path());
    ASSERT_EQ(::chmod(folder.constData(), 0711), 0);
    ASSERT_EQ(::chmod(path.constData(), 0666), 0);

    // The other user's process: exit code 0 when it sent the request and the connection was
    // closed on it, 1 when it could not send, 2 when the connection stayed open.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::send(socket, "raise\n", 6, MSG_NOSIGNAL) != 6)
            ::_exit(1);
        timeval wait{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        const ssize_t count = ::recv(socket, &byte, 1, 0);
        ::_exit(count == 0 || (count < 0 && errno == ECONNRESET) ? 0 : 2);
    }
    int status = 0;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ::waitpid(other, &status, WNOHANG) == other; }, 20000));
    ::chmod(folder.constData(), 0700);  // the runtime folder as the desktop keeps it
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(raised.count(), 0);

    // This user's copy is still answered.
    EXPECT_TRUE(RequestFromAnotherThread(name));
    EXPECT_EQ(raised.count(), 1);
}

TEST(BringForward, MinimisedWindowIsRestoredShownAndActive) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }));

    platform::BringForward(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace

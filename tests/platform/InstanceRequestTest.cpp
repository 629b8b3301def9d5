// The versioned requests of a later start over the channel to the running copy: what reaches the
// running copy's handler, what the later start hears back, and what a copy that does not know a
// request answers.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/InstanceChannel.h"
#include "platform/InstanceProtocol.h"

namespace {

using platform::InstanceAnswer;
using platform::InstanceChannel;
using platform::InstanceRequest;
using Outcome = InstanceChannel::Delivery::Outcome;

constexpr int kWaitMs = 10000;

int Connected(const QString& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Runs work on a thread of its own while this thread's event loop lets the running copy answer.
template <typename Work>
bool RunBesideTheEventLoop(Work work) {
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    const bool finished = QTest::qWaitFor([&] { return thread->isFinished(); }, kWaitMs * 2);
    thread->wait();
    return finished;
}

class InstanceRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", saved_);
        InstanceChannel::setIdleLimitMs(2000);
    }

    // A later start's request from another thread; what came of it.
    InstanceChannel::Delivery send(const InstanceRequest& request) {
        InstanceChannel::Delivery delivery{Outcome::NoRunningCopy, {}};
        EXPECT_TRUE(RunBesideTheEventLoop(
            [&] { delivery = InstanceChannel(kName).send(request, kWaitMs); }));
        return delivery;
    }

    // Raw bytes from another thread, and everything the running copy sends back until it
    // closes the connection; nullopt when it does not close it in time.
    std::optional<QByteArray> exchange(const QByteArray& bytes, const QString& path) {
        std::optional<QByteArray> answer;
        EXPECT_TRUE(RunBesideTheEventLoop([&] {
            const int socket = Connected(path);
            if (socket < 0)
                return;
            ::send(socket, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
            QByteArray received;
            for (;;) {
                pollfd ready{socket, POLLIN, 0};
                if (::poll(&ready, 1, kWaitMs) != 1)
                    break;
                char chunk[256];
                const ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
                if (count <= 0) {
                    answer = received;
                    break;
                }
                received.append(chunk, count);
            }
            ::close(socket);
        }));
        return answer;
    }

    static inline const QString kName = QStringLiteral("Requests");
    QTemporaryDir runtime_;
    QByteArray saved_;
};

// Requests of every kind reach the handler whole, and its answer reaches the later start.
TEST_F(InstanceRequestTest, TheHandlersAnswerReachesTheLaterStart) {
    const struct {
        const char* name;
        InstanceRequest request;
        InstanceAnswer answer;
    } cases[] = {
        {"new with text and token",
         {InstanceRequest::Command::New, "\x94\x83\x82\xa2\x95\xa8\r\n\x8b\x8d\x93\xfb",
          "id_TIME42"},
         {InstanceAnswer::Result::Done, {}}},
        {"new, empty", {InstanceRequest::Command::New, {}, {}}, {InstanceAnswer::Result::Done, {}}},
        {"new with a zero byte and a line break at the end",
         {InstanceRequest::Command::New, QByteArray("a\0b\n", 4), {}},
         {InstanceAnswer::Result::NotText, {}}},
        {"show an item",
         {InstanceRequest::Command::Show, "\x82\xa0", {}},
         {InstanceAnswer::Result::NoSuchItem, {}}},
        {"show", {InstanceRequest::Command::Show, {}, {}}, {InstanceAnswer::Result::Busy, {}}},
        {"a failure with its message",
         {InstanceRequest::Command::New, "x", {}},
         {InstanceAnswer::Result::Failed,
          QStringLiteral("ﾌｧｲﾙ /tmp/ﾒﾓ 1.txt に書き込めません\n二行目")}},
    };
    InstanceChannel running(kName);
    ASSERT_TRUE(running.listen());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<InstanceRequest> seen;
        running.setRequestHandler([&](const InstanceRequest& request) {
            seen = request;
            return c.answer;
        });
        const InstanceChannel::Delivery delivery = send(c.request);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->command, c.request.command);
        EXPECT_EQ(seen->argument, c.request.argument);
        EXPECT_EQ(seen->activationToken, c.request.activationToken);
        EXPECT_EQ(delivery.outcome, Outcome::Answered);
        EXPECT_EQ(delivery.answer.result, c.answer.result);
        // A message is one line.
        EXPECT_EQ(delivery.answer.message, QString(c.answer.message).replace(u'\n', u' '));
    }
}

// What the running copy does with requests it cannot carry out: unknown ones are answered as
// such and never reach the handler; broken ones are closed without an answer.
TEST_F(InstanceRequestTest, UnknownAndBrokenRequestsNeverReachTheHandler) {
    InstanceChannel::setIdleLimitMs(300);
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QByteArray> answer;  // nullopt: closed without one
    } cases[] = {
        {"unknown command", "penoka/1 print 0\n", QByteArray("penoka/1 unknown\n")},
        {"unknown command with an argument", "penoka/1 print 3\nabc",
         QByteArray("penoka/1 unknown\n")},
        {"a later version", "penoka/2 new 1\nx", QByteArray("penoka/1 unknown\n")},
        {"length no number", "penoka/1 new x\n", QByteArray()},
        {"argument too long", "penoka/1 new 99999999\n", QByteArray()},
        {"no version", "penoka/ new 0\n", QByteArray()},
        {"argument cut short", "penoka/1 new 5\nab", QByteArray()},
        {"line without end", "penoka/1 new 0" + QByteArray(2000, ' '), QByteArray()},
        {"other protocol", "GET / HTTP/1.0\r\n\r\n", QByteArray()},
    };
    InstanceChannel running(kName);
    ASSERT_TRUE(running.listen());
    int handled = 0;
    running.setRequestHandler([&](const InstanceRequest&) {
        ++handled;
        return InstanceAnswer{};
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.bytes, running.socketPath()), c.answer);
    }
    EXPECT_EQ(handled, 0);
}

// A running copy that knows the bare request only (no handler here, as in a copy of a version
// before the versioned requests): the later start hears that its request is unknown, and the bare
// request still brings the window forward.
TEST_F(InstanceRequestTest, ACopyWithoutTheRequestsAnswersUnknownAndStillRaises) {
    InstanceChannel running(kName);
    ASSERT_TRUE(running.listen());
    int raised = 0;
    QObject::connect(&running, &InstanceChannel::raiseRequested, [&] { ++raised; });

    const InstanceChannel::Delivery delivery = send({InstanceRequest::Command::New, "x", {}});
    EXPECT_EQ(delivery.outcome, Outcome::Answered);
    EXPECT_EQ(delivery.answer.result, InstanceAnswer::Result::Unknown);
    EXPECT_EQ(raised, 0);

    bool delivered = false;
    EXPECT_TRUE(RunBesideTheEventLoop([&] { delivered = InstanceChannel(kName).requestRaise(); }));
    EXPECT_TRUE(delivered);
    EXPECT_EQ(raised, 1);
}

// A later start tells no running copy from one that closes its connection without an answer.
TEST_F(InstanceRequestTest, NoRunningCopyAndNoAnswerAreToldApart) {
    EXPECT_EQ(send({InstanceRequest::Command::Show, {}, {}}).outcome, Outcome::NoRunningCopy);

    // A copy that reads the first byte and closes, as one before the versioned requests does.
    const QString path = InstanceChannel(kName).socketPath();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    std::atomic<bool> closed = false;
    std::unique_ptr<QThread> old(QThread::create([&] {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, kWaitMs) != 1)
            return;
        const int connection = ::accept(listener, nullptr, nullptr);
        char first;
        ::recv(connection, &first, 1, 0);
        ::close(connection);
        closed = true;
    }));
    old->start();
    const InstanceChannel::Delivery delivery =
        InstanceChannel(kName).send({InstanceRequest::Command::New, QByteArray(4000, 'a'), {}});
    old->wait();
    ::close(listener);
    EXPECT_TRUE(closed);
    EXPECT_EQ(delivery.outcome, Outcome::NoAnswer);
}

}  // namespace

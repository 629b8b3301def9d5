#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "platform/InstanceChannel.h"

namespace {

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
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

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

TEST_F(InstanceChannelTest, SocketLeftByACrashedCopyIsReplaced) {
    const QString name = QStringLiteral("Leftover");
    platform::InstanceChannel probe(name);
    QFile leftover(probe.socketPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    platform::InstanceChannel running(name);
    EXPECT_TRUE(running.listen());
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

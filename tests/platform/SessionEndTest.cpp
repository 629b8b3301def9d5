#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/SessionEnd.h"

using platform::SessionEnd;

namespace {

struct Notices {
    int count = 0;
    bool allOnUiThread = true;
};

class SessionEndTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        SessionEnd::install([this] {
            ++notices_.count;
            notices_.allOnUiThread &= QThread::currentThread() == qApp->thread();
        });
    }
    void TearDown() override { SessionEnd::install({}); }

    // Lets the event loop deliver what is pending. The signals were raised on this thread, so
    // their bytes are all in the pipe already: one more pass of the event loop would deliver a
    // duplicate notice.
    void waitForNotices(int expected) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return notices_.count >= expected; }, 10000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    Notices notices_;
};

}  // namespace

TEST_P(SessionEndTest, SignalCallsTheHandlerOnceOnTheUiThread) {
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_EQ(notices_.count, 0) << "the handler must not run inside the signal handler";

    waitForNotices(1);
    EXPECT_EQ(notices_.count, 1);
    EXPECT_TRUE(notices_.allOnUiThread);
}

TEST_P(SessionEndTest, SignalsArrivingTogetherMakeOneNoticeAndLaterOnesAnother) {
    ASSERT_EQ(std::raise(GetParam()), 0);
    ASSERT_EQ(std::raise(GetParam()), 0);
    waitForNotices(1);
    EXPECT_EQ(notices_.count, 1);

    ASSERT_EQ(std::raise(GetParam()), 0);
    waitForNotices(2);
    EXPECT_EQ(notices_.count, 2);
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SessionEndTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
                         });

TEST(SessionEndReinstall, LatestHandlerAloneRuns) {
    int first = 0;
    int second = 0;
    SessionEnd::install([&] { ++first; });
    SessionEnd::install([&] { ++second; });
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second == 1; }, 10000));
    EXPECT_EQ(first, 0);
    SessionEnd::install({});
}

// Before the handler is installed there is no window to close: the signal ends the process at
// once with exit code 0, even when the process was started with the signal blocked.
TEST(SessionEndBeforeInstall, SignalEndsTheProgramAtOnceWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, signal);
                ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
                std::raise(signal);  // pending while blocked
                SessionEnd::endAtOnceUntilInstalled();
                std::fprintf(stderr, "still running");
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), "")
            << signal;
    }
}

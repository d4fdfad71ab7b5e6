#include "halvo/app/wait_with_messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace halvo::app {
namespace {

TEST(WaitWithMessagesTest, LastsTheGivenTimeAndHandlesEventsMeanwhile) {
    int handled = 0;
    QTimer::singleShot(10, qApp, [&] { ++handled; });
    QTimer::singleShot(20, qApp, [&] { ++handled; });
    QElapsedTimer clock;
    clock.start();
    WaitWithMessages(100);
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(handled, 2);
}

TEST(WaitWithMessagesTest, NestedPauseRunsWholeBeforeTheOuterReturns) {
    bool innerDone = false;
    QTimer::singleShot(5, qApp, [&] {
        WaitWithMessages(30);
        innerDone = true;
    });
    WaitWithMessages(10);
    EXPECT_TRUE(innerDone);
}

TEST(WaitWithMessagesTest, InterruptEndsEveryRunningPause) {
    bool innerReturned = false;
    QTimer::singleShot(5, qApp, [&] {
        QTimer::singleShot(5, qApp, [] { interruptWaits(); });
        WaitWithMessages(60'000);
        innerReturned = true;
    });
    QElapsedTimer clock;
    clock.start();
    WaitWithMessages(60'000);
    EXPECT_TRUE(innerReturned);
    EXPECT_LT(clock.elapsed(), 30'000);
}

} // namespace
} // namespace halvo::app

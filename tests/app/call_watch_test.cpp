// The watch's rules on a clock the test moves: when each call starts against a scripted
// service whose replies take a given time and carry given headers.
#include "call_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::app {
namespace {

using std::chrono::seconds;

const WatchTime kOrigin = WatchTime() + std::chrono::hours(1);
// Sun, 20 Dec 2026 01:00:00 GMT: the wall clock when the steady clock reads kOrigin.
const std::chrono::system_clock::time_point kWallOrigin =
    std::chrono::system_clock::time_point() + seconds(1797728400);

class FakeClock : public TWatchClock {
public:
    WatchTime now() const override { return FNow; }
    void set(WatchTime t) { FNow = t; }

private:
    WatchTime FNow = kOrigin;
};

class FakeTimer : public TWatchTimer {
public:
    explicit FakeTimer(const FakeClock& clock) : FClock(clock) {}
    void start(milliseconds after, std::function<void()> fired) override {
        ASSERT_GE(after.count(), 0);
        due = FClock.now() + after;
        FFired = std::move(fired);
    }
    void stop() override { due.reset(); }
    void fire() {
        due.reset();
        const std::function<void()> fired = std::move(FFired);
        fired();
    }
    std::optional<WatchTime> due;

private:
    const FakeClock& FClock;
    std::function<void()> FFired;
};

// One reply of the scripted service.
struct Reply {
    int status = 200;
    seconds takes{0};
    std::vector<std::string> headers;
};

// The watch against the service: a call's end comes `takes` after its start; a reply beyond
// the script is a quick 200.
class WatchRun {
public:
    WatchRun(seconds interval, std::vector<Reply> script)
        : FScript(std::move(script)), watch(clock, timer, ports()) {
        watch.setInterval(interval);
    }

    TCallWatch::Ports ports() {
        return {[this] { return readiness; },
                [this] {
                    overlapped = overlapped || FEndsAt.has_value();
                    startsAt.push_back(std::chrono::duration_cast<seconds>(clock.now() - kOrigin));
                    FCurrent = FNext < FScript.size() ? FScript[FNext++] : Reply{};
                    FCancelled = false;
                    FEndsAt = clock.now() + FCurrent.takes;
                },
                [this] {
                    ++cancels;
                    FCancelled = true;
                    FEndsAt = clock.now();
                }};
    }

    std::chrono::system_clock::time_point wallNow() const {
        return kWallOrigin + (clock.now() - kOrigin);
    }

    TWatchOutcome outcomeOf(const Reply& reply, bool cancelled) const {
        TWatchOutcome outcome;
        outcome.status = cancelled ? 0 : reply.status;
        outcome.cancelled = cancelled;
        outcome.receivedAt = wallNow();
        outcome.quota = halvo::net::readQuota(reply.headers, outcome.receivedAt);
        return outcome;
    }

    // Runs every timeout and call end due up to `until` from the origin, in time order.
    void runUntil(seconds until) {
        const WatchTime end = kOrigin + until;
        for (;;) {
            const bool callFirst = FEndsAt && (!timer.due || *FEndsAt <= *timer.due);
            const std::optional<WatchTime> next = callFirst ? FEndsAt : timer.due;
            if (!next || *next > end)
                break;
            clock.set(*next);
            if (callFirst) {
                FEndsAt.reset();
                watch.callEnded(outcomeOf(FCurrent, FCancelled));
            } else {
                timer.fire();
            }
        }
        clock.set(end);
    }

    // A call of the user's, made while the watch waits, ending now.
    void userCallEnds(const Reply& reply) { watch.callEnded(outcomeOf(reply, false)); }
    bool callUnderWay() const { return FEndsAt.has_value(); }

private:
    std::vector<Reply> FScript;
    std::size_t FNext = 0;
    Reply FCurrent;
    bool FCancelled = false;
    std::optional<WatchTime> FEndsAt;

public:
    FakeClock clock;
    FakeTimer timer{clock};
    TCallReadiness readiness = TCallReadiness::Ready;
    std::vector<seconds> startsAt;
    bool overlapped = false;
    int cancels = 0;
    TCallWatch watch;
};

std::vector<seconds> secondsOf(std::initializer_list<int> values) {
    std::vector<seconds> out;
    for (const int v : values)
        out.emplace_back(v);
    return out;
}

// When each call starts, and what the watch says at the end, for one script.
TEST(CallWatchTest, CallsStartWhereTheRulesSay) {
    const Reply ok{200, seconds(2), {}};
    const Reply failed{500, seconds(0), {}};
    const Reply noReply{0, seconds(0), {}};
    struct Case {
        const char* name;
        int interval;
        std::vector<Reply> script;
        int runFor;
        std::vector<seconds> starts;
        std::string said;
    };
    const Case cases[] = {
        {"anIntervalAfterEachEnd",
         60,
         {ok, ok, ok, ok},
         190,
         secondsOf({0, 62, 124, 186}),
         "Next call in 58 s"},
        {"aCallLongerThanTheIntervalDelaysTheNext",
         5,
         {{200, seconds(12), {}}, {200, seconds(12), {}}, {200, seconds(12), {}}},
         40,
         secondsOf({0, 17, 34}),
         "Calling"},
        {"retryAfterInSecondsIsWaited",
         60,
         {{429, seconds(0), {"Retry-After: 120"}}},
         200,
         secondsOf({0, 120, 180}),
         "Next call in 40 s"},
        {"retryAfterAsADateIsWaited",
         60,
         {{503, seconds(0), {"Retry-After: Sun, 20 Dec 2026 01:05:00 GMT"}}},
         301,
         secondsOf({0, 300}),
         "Next call in 59 s"},
        {"retryAfterUnderTheIntervalKeepsTheInterval",
         60,
         {{503, seconds(0), {"Retry-After: 10"}}},
         61,
         secondsOf({0, 60}),
         "Next call in 59 s"},
        {"whileAskedTheStateSaysSo",
         60,
         {{429, seconds(0), {"Retry-After: 120"}}},
         30,
         secondsOf({0}),
         "Waiting 2 min as the service asked: next call in 1 min 30 s"},
        {"failuresDoubleTheWaitUpToEightIntervals",
         10,
         {failed, noReply, failed, failed, failed, ok},
         241,
         secondsOf({0, 10, 30, 70, 150, 230}),
         "Next call in 1 s"},
        {"aSuccessEndsTheBackOff",
         10,
         {failed, failed, failed, ok},
         72,
         secondsOf({0, 10, 30, 70}),
         "Next call in 10 s"},
        {"backingOffSaysHowManyFailed",
         60,
         {failed, failed, failed},
         190,
         secondsOf({0, 60, 180}),
         "Backing off: next call in 3 min 50 s after 3 failures"},
        {"noCallsLeftStops",
         5,
         {ok, {200, seconds(1), {"X-RateLimit-Limit: 1000", "X-RateLimit-Remaining: 0"}}},
         60,
         secondsOf({0, 7}),
         "Stopped: no calls left in the quota"},
        {"noCallsLeftInTheDraftsFieldsStops",
         5,
         {{429, seconds(0), {"RateLimit: \"day\";r=0;t=30", "RateLimit-Policy: \"day\";q=5"}}},
         60,
         secondsOf({0}),
         "Stopped: no calls left in the quota"},
        {"callsLeftGoOn",
         5,
         {{200, seconds(0), {"X-RateLimit-Remaining: 1"}}},
         6,
         secondsOf({0, 5}),
         "Next call in 4 s"},
        {"aWaitOfMoreThanADayStops",
         60,
         {{503, seconds(0), {"Retry-After: 90000"}}},
         600,
         secondsOf({0}),
         "Stopped: the service asked to wait 1 d 1 h, longer than a day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRun run(seconds(c.interval), c.script);
        run.watch.start();
        run.runUntil(seconds(c.runFor));
        EXPECT_EQ(run.startsAt, c.starts);
        EXPECT_FALSE(run.overlapped);
        EXPECT_EQ(run.watch.stateText(), c.said);
        EXPECT_EQ(run.watch.callsMade(), c.starts.size());
    }
}

TEST(CallWatchTest, IntervalStaysWithinItsBounds) {
    WatchRun run(seconds(60), {});
    EXPECT_EQ(run.watch.interval(), seconds(60));
    const struct {
        milliseconds asked;
        milliseconds kept;
    } cases[] = {
        {seconds(4), seconds(5)},       {seconds(5), seconds(5)},
        {seconds(3600), seconds(3600)}, {seconds(3601), seconds(3600)},
        {milliseconds(-1), seconds(5)}, {milliseconds(5500), milliseconds(5500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.count());
        run.watch.setInterval(c.asked);
        EXPECT_EQ(run.watch.interval(), c.kept);
    }
    // Only a test goes below five seconds, when it makes the watch so.
    FakeClock clock;
    FakeTimer timer(clock);
    TCallWatch quick(clock, timer, {});
    quick.setShortestInterval(milliseconds(100));
    EXPECT_EQ(quick.interval(), seconds(60));
    quick.setInterval(milliseconds(100));
    EXPECT_EQ(quick.interval(), milliseconds(100));
    quick.setShortestInterval(milliseconds(300));
    EXPECT_EQ(quick.interval(), milliseconds(300));
}

// A shorter interval set while waiting counts from the last call's end, and is not waited for
// when that is past already.
TEST(CallWatchTest, ANewIntervalAppliesToTheWaitUnderWay) {
    WatchRun run(seconds(600), {});
    run.watch.start();
    run.runUntil(seconds(10));
    run.watch.setInterval(seconds(30));
    run.runUntil(seconds(40));
    run.watch.setInterval(seconds(5));
    run.runUntil(seconds(40));
    EXPECT_EQ(run.startsAt, secondsOf({0, 30, 40}));
}

// The user's own call while the watch waits is a call to the same service: the next starts an
// interval after it, its Retry-After is waited, but the watch does not count it.
TEST(CallWatchTest, TheUsersCallsMoveTheNextCall) {
    WatchRun run(seconds(60), {});
    run.watch.start();
    run.runUntil(seconds(30));
    run.userCallEnds({});
    run.runUntil(seconds(100));
    run.userCallEnds({429, seconds(0), {"Retry-After: 300"}});
    run.runUntil(seconds(500));
    EXPECT_EQ(run.startsAt, secondsOf({0, 90, 400, 460}));
    EXPECT_EQ(run.watch.callsMade(), 4u);
}

// A Retry-After from before the start holds back the first call.
TEST(CallWatchTest, StartWaitsForAnEarlierRetryAfter) {
    WatchRun run(seconds(60), {});
    run.userCallEnds({429, seconds(0), {"Retry-After: 45"}});
    run.runUntil(seconds(10));
    run.watch.start();
    EXPECT_EQ(run.watch.stateText(), "Waiting 45 s as the service asked: next call in 35 s");
    run.runUntil(seconds(46));
    EXPECT_EQ(run.startsAt, secondsOf({45}));
}

// When the time comes while another call runs, the watch waits for its end, and looks again
// each second in case it ends without a word.
TEST(CallWatchTest, ACallUnderWayIsWaitedFor) {
    WatchRun run(seconds(60), {});
    run.readiness = TCallReadiness::Busy;
    run.watch.start();
    run.runUntil(seconds(3));
    EXPECT_EQ(run.watch.state(), TCallWatch::State::WaitingForCommand);
    EXPECT_EQ(run.watch.stateText(), "Waiting for the call under way to end");
    EXPECT_TRUE(run.startsAt.empty());
    run.readiness = TCallReadiness::Ready;
    run.runUntil(seconds(4));
    EXPECT_EQ(run.startsAt, secondsOf({4}));
}

TEST(CallWatchTest, StopsAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(WatchRun&)> act;
        std::string said;
        int cancels;
    };
    const Case cases[] = {
        {"stopWhileWaiting", [](WatchRun& run) { run.watch.stop(); }, "Stopped", 0},
        {"stopDuringACallCancelsIt",
         [](WatchRun& run) {
             run.runUntil(seconds(60));
             ASSERT_TRUE(run.callUnderWay());
             run.watch.stop(TCallWatch::StopReason::WindowClosed);
         },
         "Stopped: the window was closed", 1},
        {"noToken",
         [](WatchRun& run) {
             run.readiness = TCallReadiness::NoToken;
             run.runUntil(seconds(60));
         },
         "Stopped: there is no token to call with", 0},
        {"escapeCancelledTheCall",
         [](WatchRun& run) {
             run.runUntil(seconds(60));
             run.watch.callEnded({0, true, std::nullopt, run.wallNow()});
         },
         "Stopped: the call was cancelled", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRun run(seconds(60), {{200, seconds(0), {}}, {200, seconds(30), {}}});
        EXPECT_EQ(run.watch.stateText(), "Not started");
        run.watch.start();
        run.runUntil(seconds(1));
        c.act(run);
        const std::size_t calls = run.startsAt.size();
        run.runUntil(seconds(3600));
        EXPECT_EQ(run.startsAt.size(), calls);
        EXPECT_FALSE(run.watch.running());
        EXPECT_EQ(run.watch.stateText(), c.said);
        EXPECT_EQ(run.cancels, c.cancels);
        EXPECT_FALSE(run.timer.due.has_value());
    }
}

// A start after a stop counts afresh and calls at once.
TEST(CallWatchTest, StartAgainCountsAfresh) {
    WatchRun run(seconds(60), {});
    run.watch.start();
    run.runUntil(seconds(130));
    EXPECT_EQ(run.watch.callsMade(), 3u);
    run.watch.stop();
    run.runUntil(seconds(140));
    run.watch.start();
    EXPECT_EQ(run.watch.callsMade(), 0u);
    run.runUntil(seconds(140));
    EXPECT_EQ(run.watch.callsMade(), 1u);
    EXPECT_EQ(run.startsAt.back(), seconds(140));
}

// The quota shown is the last reply's; a call that got no reply keeps the one before.
TEST(CallWatchTest, KeepsTheLastQuotaRead) {
    WatchRun run(seconds(5),
                 {{200, seconds(0), {"X-RateLimit-Remaining: 7"}}, {0, seconds(0), {}}});
    run.watch.start();
    run.runUntil(seconds(1));
    ASSERT_TRUE(run.watch.quota().has_value());
    EXPECT_EQ(run.watch.quota()->remaining, std::uint64_t{7});
    run.runUntil(seconds(6));
    EXPECT_EQ(run.startsAt.size(), 2u);
    ASSERT_TRUE(run.watch.quota().has_value());
    EXPECT_EQ(run.watch.quota()->remaining, std::uint64_t{7});
    // A reply that reports none says there is none now.
    run.runUntil(seconds(11));
    EXPECT_EQ(run.startsAt.size(), 3u);
    EXPECT_FALSE(run.watch.quota().has_value());
}

TEST(CallWatchTest, WaitsAreSaidInAtMostTwoUnitsRoundedUp) {
    const struct {
        milliseconds wait;
        const char* said;
    } cases[] = {
        {milliseconds(0), "0 s"},    {milliseconds(1), "1 s"},
        {seconds(59), "59 s"},       {milliseconds(59001), "1 min"},
        {seconds(61), "1 min 1 s"},  {seconds(3599), "59 min 59 s"},
        {seconds(3600), "1 h"},      {seconds(3601), "1 h 1 min"},
        {seconds(7199), "2 h"},      {seconds(86400), "1 d"},
        {seconds(90000), "1 d 1 h"}, {milliseconds(-5), "0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait.count());
        EXPECT_EQ(waitText(c.wait), c.said);
    }
}

} // namespace
} // namespace halvo::app

// TCallWatch: the rules of a watch that repeats Call WebAPI every N seconds, without any widget.
// It decides when the next call is made and says why in plain English; whoever owns it makes
// the calls (the main window's command) and tells it of each call's end. Its clock and timer
// are given to it, so that its rules run in tests on a clock the test moves.
//
// The rules:
//  - The interval is N seconds, 5 to 3,600 (60 unless set). The next call starts an interval
//    after the previous call ended, never while a call runs: a call longer than the interval
//    delays the next. A call the user makes meanwhile counts as one of the service's calls
//    (the next starts an interval after it ended), not as one of the watch's.
//  - Failures in a row (a call that did not end in a 200) back off: the first keeps the
//    interval (one failure is not yet a pattern), each further one doubles the wait, up to
//    eight times the interval.
//  - A reply's Retry-After (of any status, 429 and 503 above all; seconds or an HTTP date) is a
//    wait at least that long from the reply, whichever wait is longer; one longer than a day
//    stops the watch, saying so, rather than leaving it silent for days.
//  - A reply whose quota says no calls are left stops the watch, saying so.
//  - A call cancelled by Escape stops the watch: the user wanted the calls to stop.
//  - Start calls at once (or when the last reply's Retry-After allows); Stop cancels a call
//    under way.
//
// Error contract: nothing here throws except on allocation failure; the ports must not throw
// (the owner's call catches at its own boundary and tells the call's end all the same).
#pragma once

#include "halvo/net/quota.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvo::app {

using WatchTime = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

// Where the watch reads the time: monotonic, so that a change of the system clock neither
// hurries nor holds back a call.
class TWatchClock {
public:
    virtual ~TWatchClock() = default;
    virtual WatchTime now() const = 0;
};

// One pending timeout: start replaces the one pending, stop cancels it. fired is called once,
// on the thread that started it.
class TWatchTimer {
public:
    virtual ~TWatchTimer() = default;
    virtual void start(milliseconds after, std::function<void()> fired) = 0;
    virtual void stop() = 0;
};

// Whether a call can be made now.
enum class TCallReadiness {
    Ready,
    Busy,    // another call runs: the watch waits for it to end
    NoToken, // nothing to call with: the watch stops
};

// What the watch is told of a call that ended, the watch's own or the user's.
struct TWatchOutcome {
    int status = 0;         // 0: no reply came
    bool cancelled = false; // Escape ended it
    std::optional<halvo::net::Quota> quota;
    // When the reply came, on the wall clock: the origin of its quota's times.
    std::chrono::system_clock::time_point receivedAt;
};

class TCallWatch {
public:
    enum class State {
        Stopped,
        Calling,
        Waiting,           // the interval
        WaitingAsAsked,    // the service's Retry-After
        BackingOff,        // after failures in a row
        WaitingForCommand, // a call of the user's runs
    };
    enum class StopReason {
        NotStarted,
        ByUser,
        QuotaSpent,
        CallCancelled,
        NoToken,
        WaitTooLong, // Retry-After beyond a day
        WindowClosed,
    };

    // What the watch asks of its owner.
    struct Ports {
        std::function<TCallReadiness()> readiness;
        // Makes the call; its end is told through callEnded, during this or later.
        std::function<void()> call;
        // Cancels the call under way; its end is still told.
        std::function<void()> cancel;
    };

    static constexpr std::chrono::seconds kShortestInterval{5};
    static constexpr std::chrono::seconds kLongestInterval{3600};
    static constexpr std::chrono::seconds kDefaultInterval{60};
    static constexpr int kLongestBackOff = 8; // times the interval
    static constexpr std::chrono::hours kLongestAskedWait{24};
    // While another call runs, how often the watch looks whether it has ended (in case it ends
    // without a word, as a command ended by an error box does).
    static constexpr milliseconds kBusyPoll{1000};

    TCallWatch(const TWatchClock& clock, TWatchTimer& timer, Ports ports);
    ~TCallWatch();
    TCallWatch(const TCallWatch&) = delete;
    TCallWatch& operator=(const TCallWatch&) = delete;

    // Clamped to [shortest, kLongestInterval]; while waiting, the wait is computed again.
    void setInterval(milliseconds interval);
    milliseconds interval() const { return FInterval; }
    // Below five seconds only for tests, which time the watch against a server in well under a
    // second; the panel never offers less than kShortestInterval. The interval is clamped anew.
    void setShortestInterval(milliseconds shortest);
    milliseconds shortestInterval() const { return FShortest; }

    void start();
    // Stops the watch and cancels a call it has under way; nothing once stopped.
    void stop(StopReason reason = StopReason::ByUser);
    // A call ended (any call, the watch's or the user's, also while stopped: a Retry-After or
    // the quota is kept for the next start).
    void callEnded(const TWatchOutcome& outcome);

    bool running() const { return FState != State::Stopped; }
    State state() const { return FState; }
    StopReason stopReason() const { return FStopReason; }
    // Calls the watch made since its last start.
    std::uint64_t callsMade() const { return FCalls; }
    int failuresInARow() const { return FFailures; }
    // When the next call is due; nullopt unless waiting.
    std::optional<WatchTime> nextCallAt() const;
    // The last quota read from a reply, with when that reply came.
    const std::optional<halvo::net::Quota>& quota() const { return FQuota; }
    std::chrono::system_clock::time_point quotaReceivedAt() const { return FQuotaAt; }

    // The state in one line for the customer, e.g. "Next call in 42 s", "Waiting 2 min as the
    // service asked: next call in 1 min 58 s", "Backing off: next call in 4 min after 3
    // failures", "Stopped: no calls left in the quota". The countdown rounds up.
    std::string stateText() const;

    // Told after every change of state, count or quota (not of the countdown).
    void onChange(std::function<void()> listener);

private:
    void timerFired();
    void schedule();
    void makeCall();
    void stopWith(StopReason reason);
    void changed();

    const TWatchClock& FClock;
    TWatchTimer& FTimer;
    Ports FPorts;
    milliseconds FShortest;
    milliseconds FInterval;
    State FState = State::Stopped;
    StopReason FStopReason = StopReason::NotStarted;
    std::uint64_t FCalls = 0;
    int FFailures = 0;
    // The end of the last call, and the earliest the service allows the next.
    std::optional<WatchTime> FLastEnd;
    std::optional<WatchTime> FNotBefore;
    milliseconds FAskedWait{0};
    WatchTime FNextAt{};
    std::optional<halvo::net::Quota> FQuota;
    std::chrono::system_clock::time_point FQuotaAt{};
    std::vector<std::function<void()>> FListeners;
};

// "45 s", "12 min", "12 min 5 s", "2 h 5 min"; seconds rounded up.
std::string waitText(milliseconds wait);

} // namespace halvo::app

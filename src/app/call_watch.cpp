#include "call_watch.h"

#include <algorithm>
#include <utility>

namespace halvo::app {

namespace {

using std::chrono::ceil;
using std::chrono::seconds;

std::string count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

} // namespace

std::string waitText(milliseconds wait) {
    const std::int64_t s = std::max<std::int64_t>(0, ceil<seconds>(wait).count());
    if (s < 60)
        return std::to_string(s) + " s";
    if (s < 3600) {
        const std::string minutes = std::to_string(s / 60) + " min";
        return s % 60 == 0 ? minutes : minutes + ' ' + std::to_string(s % 60) + " s";
    }
    // From an hour up the smaller unit is rounded up: never sooner than the wait.
    const bool days = s >= 86400;
    const std::int64_t big = days ? 86400 : 3600;
    const std::int64_t small = days ? 3600 : 60;
    std::int64_t whole = s / big;
    std::int64_t rest = (s % big + small - 1) / small;
    if (rest == big / small) {
        ++whole;
        rest = 0;
    }
    std::string text = std::to_string(whole) + (days ? " d" : " h");
    if (rest != 0)
        text += ' ' + std::to_string(rest) + (days ? " h" : " min");
    return text;
}

TCallWatch::TCallWatch(const TWatchClock& clock, TWatchTimer& timer, Ports ports)
    : FClock(clock), FTimer(timer), FPorts(std::move(ports)), FShortest(kShortestInterval),
      FInterval(kDefaultInterval) {}

TCallWatch::~TCallWatch() {
    // No listener is told of anything now: the window that listens may be half gone.
    FListeners.clear();
    FTimer.stop();
}

void TCallWatch::setShortestInterval(milliseconds shortest) {
    FShortest = std::clamp<milliseconds>(shortest, milliseconds(1), kLongestInterval);
    setInterval(FInterval);
}

void TCallWatch::setInterval(milliseconds interval) {
    const milliseconds clamped = std::clamp<milliseconds>(interval, FShortest, kLongestInterval);
    if (clamped == FInterval)
        return;
    FInterval = clamped;
    if (nextCallAt())
        schedule();
    changed();
}

void TCallWatch::start() {
    if (running())
        return;
    FCalls = 0;
    FFailures = 0;
    // The first call is made at once: the user asked for it now. Only the service's own
    // Retry-After, if its last reply gave one, holds it back.
    FLastEnd.reset();
    FState = State::Waiting;
    schedule();
    changed();
}

void TCallWatch::stop(StopReason reason) {
    if (running())
        stopWith(reason);
}

void TCallWatch::stopWith(StopReason reason) {
    const bool calling = FState == State::Calling;
    FState = State::Stopped;
    FStopReason = reason;
    FTimer.stop();
    if (calling && FPorts.cancel)
        FPorts.cancel();
    changed();
}

void TCallWatch::callEnded(const TWatchOutcome& outcome) {
    const WatchTime now = FClock.now();
    // A reply replaces what the last one said of the quota; a call that got none keeps it,
    // still the best there is to know.
    if (outcome.status != 0) {
        FQuota = outcome.quota;
        FQuotaAt = outcome.receivedAt;
    }
    FNotBefore.reset();
    FAskedWait = milliseconds(0);
    if (outcome.quota && outcome.quota->retryAt && *outcome.quota->retryAt > outcome.receivedAt) {
        FAskedWait = ceil<milliseconds>(*outcome.quota->retryAt - outcome.receivedAt);
        FNotBefore = now + FAskedWait;
    }
    if (!running()) {
        changed();
        return;
    }
    // The call has ended: whatever stops the watch now has nothing to cancel.
    if (FState == State::Calling)
        FState = State::Waiting;
    FLastEnd = now;
    FFailures = outcome.status == 200 ? 0 : FFailures + 1;
    if (outcome.cancelled)
        stopWith(StopReason::CallCancelled);
    else if (outcome.quota && outcome.quota->remaining == std::uint64_t{0})
        stopWith(StopReason::QuotaSpent);
    else if (FAskedWait > kLongestAskedWait)
        stopWith(StopReason::WaitTooLong);
    else {
        schedule();
        changed();
    }
}

void TCallWatch::schedule() {
    const WatchTime now = FClock.now();
    milliseconds wait = FInterval;
    FState = State::Waiting;
    if (FFailures > 1) {
        wait = FInterval * (1 << std::min(FFailures - 1, 3));
        FState = State::BackingOff;
    }
    WatchTime due = FLastEnd ? *FLastEnd + wait : now;
    if (FNotBefore && *FNotBefore > due) {
        due = *FNotBefore;
        FState = State::WaitingAsAsked;
    }
    FNextAt = std::max(due, now);
    FTimer.start(ceil<milliseconds>(FNextAt - now), [this] { timerFired(); });
}

void TCallWatch::timerFired() {
    if (!nextCallAt() && FState != State::WaitingForCommand)
        return;
    switch (FPorts.readiness()) {
    case TCallReadiness::Ready:
        makeCall();
        return;
    case TCallReadiness::Busy:
        // The user's call, when it ends, sets the next call an interval after it; until then
        // the watch looks now and then, should it end without saying so.
        FState = State::WaitingForCommand;
        FTimer.start(kBusyPoll, [this] { timerFired(); });
        changed();
        return;
    case TCallReadiness::NoToken:
        stopWith(StopReason::NoToken);
        return;
    }
}

void TCallWatch::makeCall() {
    FState = State::Calling;
    ++FCalls;
    changed();
    FPorts.call();
}

std::optional<WatchTime> TCallWatch::nextCallAt() const {
    switch (FState) {
    case State::Waiting:
    case State::WaitingAsAsked:
    case State::BackingOff:
        return FNextAt;
    default:
        return std::nullopt;
    }
}

std::string TCallWatch::stateText() const {
    const milliseconds left = std::max(milliseconds(0), ceil<milliseconds>(FNextAt - FClock.now()));
    switch (FState) {
    case State::Calling:
        return "Calling";
    case State::Waiting:
        return "Next call in " + waitText(left);
    case State::WaitingAsAsked:
        return "Waiting " + waitText(FAskedWait) + " as the service asked: next call in " +
               waitText(left);
    case State::BackingOff:
        return "Backing off: next call in " + waitText(left) + " after " +
               count(static_cast<std::uint64_t>(FFailures), "failure", "failures");
    case State::WaitingForCommand:
        return "Waiting for the call under way to end";
    case State::Stopped:
        break;
    }
    switch (FStopReason) {
    case StopReason::NotStarted:
        return "Not started";
    case StopReason::ByUser:
        return "Stopped";
    case StopReason::QuotaSpent:
        return "Stopped: no calls left in the quota";
    case StopReason::CallCancelled:
        return "Stopped: the call was cancelled";
    case StopReason::NoToken:
        return "Stopped: there is no token to call with";
    case StopReason::WaitTooLong:
        return "Stopped: the service asked to wait " + waitText(FAskedWait) + ", longer than a day";
    case StopReason::WindowClosed:
        return "Stopped: the window was closed";
    }
    return std::string();
}

void TCallWatch::onChange(std::function<void()> listener) {
    FListeners.push_back(std::move(listener));
}

void TCallWatch::changed() {
    for (const auto& listener : FListeners)
        listener();
}

} // namespace halvo::app

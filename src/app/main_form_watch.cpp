// TForm1 and its watch: the watch presses Call WebAPI as the user would, and learns each call's
// end where the window keeps the call.
//
// The watch does not freeze the token or the API at its start: each of its calls is exactly
// the call a press of Call WebAPI would make at that moment, with the fields as they are then.
// It stops, saying so, when the token field is found empty rather than open the design's
// message box between two calls.
#include "halvo/app/main_form.h"

#include "app_dialogs.h"
#include "call_record.h"
#include "call_watch.h"

#include "halvo/net/quota.h"
#include "halvo/text/text_utils.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

namespace halvo::app {

namespace {

class SteadyClock : public TWatchClock {
public:
    WatchTime now() const override { return std::chrono::steady_clock::now(); }
};

// A precise timer: a coarse one may fire up to 5% late, a few minutes on an hour's back-off.
class QtWatchTimer : public TWatchTimer {
public:
    QtWatchTimer() {
        FTimer.setSingleShot(true);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            // The watch starts the next wait from inside this.
            const std::function<void()> fired = std::move(FFired);
            if (fired)
                fired();
        });
    }
    void start(milliseconds after, std::function<void()> fired) override {
        FFired = std::move(fired);
        FTimer.start(static_cast<int>(std::clamp<milliseconds::rep>(after.count(), 0, INT_MAX)));
    }
    void stop() override {
        FTimer.stop();
        FFired = nullptr;
    }

private:
    QTimer FTimer;
    std::function<void()> FFired;
};

TWatchOutcome watchOutcomeOf(const TCallRecord& record) {
    TWatchOutcome outcome;
    outcome.cancelled = record.stopped;
    outcome.receivedAt = record.endedAt;
    // The command's status is 0 for an HTTP error too; the reply's own code is the report's.
    outcome.status = record.stopped ? 0 : record.status;
    if (!record.report.requests.empty()) {
        const halvo::net::RequestReport& last = record.report.requests.back();
        if (outcome.status == 0 && !record.stopped)
            outcome.status = last.status;
        outcome.quota = halvo::net::readQuota(last.headerLines, record.endedAt);
    }
    return outcome;
}

} // namespace

struct TForm1::WatchParts {
    explicit WatchParts(TCallWatch::Ports ports) : watch(clock, timer, std::move(ports)) {}
    SteadyClock clock;
    QtWatchTimer timer;
    TCallWatch watch;
};

void TForm1::setUpWatch() {
    TCallWatch::Ports ports;
    ports.readiness = [this] {
        if (commandRunning() || !Btn_CallApi->isEnabled() || !Btn_CallApi->isVisible())
            return TCallReadiness::Busy;
        if (text::trimControls(Edt_Token->text()).isEmpty())
            return TCallReadiness::NoToken;
        return TCallReadiness::Ready;
    };
    ports.call = [this] {
        guardHandler([this] { Btn_CallApiClick(); });
        // The command ended without keeping a call (the window is closing, or an error box
        // ended it): the watch still hears that its call is over.
        if (FWatch->watch.state() == TCallWatch::State::Calling)
            FWatch->watch.callEnded(TWatchOutcome{});
    };
    ports.cancel = [this] { cancelCall(); };
    FWatch = std::make_shared<WatchParts>(std::move(ports));
    onCallKept(
        [this](const TCallRecord& record) { FWatch->watch.callEnded(watchOutcomeOf(record)); });
}

TCallWatch& TForm1::callWatch() const {
    return FWatch->watch;
}

void TForm1::onCallKept(std::function<void(const TCallRecord&)> listener) {
    FCallKept.push_back(std::move(listener));
}

void TForm1::tellCallKept() const {
    for (const auto& told : FCallKept)
        told(*FLastCall);
}

} // namespace halvo::app

// The thin strip over the bottom edge of the memo that says, while a call runs, what it is doing
// (see callProgressText). It is fed from the call's thread through a TCallProgressFeed and reads
// the feed on the GUI thread eight times a second. Assistive technology gets it as a static text
// named "Call progress" whose description is the line; the description follows the line at most
// once a second, so a screen reader is not flooded with every tick of the byte count. The strip
// takes no focus and is hidden between calls. No failure modes but allocation.
#pragma once

#include "call_progress.h"

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace halvo::app {

class TCallProgressStrip : public QLabel {
public:
    using Clock = TTransferRate::Clock;
    static constexpr int kHeight = 18;
    static constexpr std::chrono::milliseconds kTick{125};
    static constexpr std::chrono::milliseconds kSpokenAtMost{1000};

    explicit TCallProgressStrip(QWidget* parent = nullptr);

    // Shows the strip for a call to host; what it returns goes into the call's options.
    // now: when the call starts (tests give their own clock's).
    std::function<void(const net::CallProgress&)> begin(const QString& host,
                                                        Clock::time_point now = Clock::now());
    // The body is in: the reply is being checked and read on the GUI thread, which cannot tick,
    // so the line is painted now.
    void showReading();
    void end();

    // One reading of the feed at `now`; the strip's timer calls it, tests call it with times of
    // their own.
    void tick(Clock::time_point now);

private:
    void showLine(const QString& line, Clock::time_point now);

    QTimer FTimer;
    std::shared_ptr<TCallProgressFeed> FFeed;
    TTransferRate FRate;
    QString FHost;
    bool FReading = false;
    std::optional<Clock::time_point> FSpokenAt;
};

} // namespace halvo::app

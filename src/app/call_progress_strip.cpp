#include "call_progress_strip.h"

#include <QPalette>

namespace halvo::app {

TCallProgressStrip::TCallProgressStrip(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText); // the host comes from the URL field
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(4, 0, 4, 0);
    setAccessibleName(QStringLiteral("Call progress"));
    // The tooltip colours: a note laid over the memo, apart from the memo's own text.
    setAutoFillBackground(true);
    QPalette shown = palette();
    shown.setColor(QPalette::Window, shown.color(QPalette::ToolTipBase));
    shown.setColor(QPalette::WindowText, shown.color(QPalette::ToolTipText));
    setPalette(shown);
    setFrameShape(QFrame::NoFrame);
    hide();
    FTimer.setInterval(kTick);
    connect(&FTimer, &QTimer::timeout, this, [this] { tick(Clock::now()); });
}

std::function<void(const net::CallProgress&)> TCallProgressStrip::begin(const QString& host,
                                                                        Clock::time_point now) {
    // A feed of its own for each call: a client that reports late into the one before cannot
    // reach this one.
    FFeed = std::make_shared<TCallProgressFeed>();
    FRate.clear();
    FHost = host;
    FReading = false;
    FSpokenAt.reset();
    raise();
    show();
    tick(now);
    FTimer.start();
    return [feed = FFeed](const net::CallProgress& progress) { feed->store(progress); };
}

void TCallProgressStrip::showReading() {
    FTimer.stop();
    FReading = true;
    if (isVisible()) {
        tick(Clock::now());
        repaint();
    }
}

void TCallProgressStrip::end() {
    FTimer.stop();
    FFeed.reset();
    hide();
    clear();
    setAccessibleDescription(QString());
}

void TCallProgressStrip::tick(Clock::time_point now) {
    if (!FFeed)
        return;
    const TCallProgressFeed::Snapshot progress = FFeed->load();
    if (progress.started && progress.step == net::CallProgress::Step::Receiving)
        FRate.add(now, progress.received);
    else
        FRate.clear();
    showLine(callProgressText(progress, FHost, FRate.bytesPerSecond(), FReading), now);
}

void TCallProgressStrip::showLine(const QString& line, Clock::time_point now) {
    if (line != text())
        setText(line);
    if (line == accessibleDescription())
        return;
    if (FSpokenAt && now - *FSpokenAt < kSpokenAtMost)
        return; // a later tick says it
    FSpokenAt = now;
    // Raises DescriptionChanged; the name stays "Call progress".
    setAccessibleDescription(line);
}

} // namespace halvo::app

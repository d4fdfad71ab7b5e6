#include "call_progress.h"

#include "halvo/text/text_utils.h"

namespace halvo::app {

void TCallProgressFeed::store(const net::CallProgress& progress) noexcept {
    FRequest.store(progress.request, std::memory_order_relaxed);
    FExpected.store(progress.expected ? static_cast<std::int64_t>(*progress.expected) : kNoLength,
                    std::memory_order_relaxed);
    FReceived.store(progress.received, std::memory_order_relaxed);
    FStep.store(static_cast<int>(progress.step), std::memory_order_release);
}

TCallProgressFeed::Snapshot TCallProgressFeed::load() const noexcept {
    Snapshot shot;
    const int step = FStep.load(std::memory_order_acquire);
    if (step < 0)
        return shot;
    shot.started = true;
    shot.step = static_cast<net::CallProgress::Step>(step);
    shot.request = FRequest.load(std::memory_order_relaxed);
    shot.received = FReceived.load(std::memory_order_relaxed);
    const std::int64_t expected = FExpected.load(std::memory_order_relaxed);
    if (expected != kNoLength)
        shot.expected = static_cast<std::uint64_t>(expected);
    return shot;
}

void TTransferRate::add(Clock::time_point when, std::uint64_t received) {
    // Fewer bytes than before: a new request (a redirect) counts from nothing again.
    if (!FSamples.empty() && received < FSamples.back().received)
        FSamples.clear();
    FSamples.push_back({when, received});
    while (FSamples.size() > 2 && when - FSamples[1].when >= kWindow)
        FSamples.pop_front();
}

std::optional<double> TTransferRate::bytesPerSecond() const {
    if (FSamples.size() < 2)
        return std::nullopt;
    const auto span = FSamples.back().when - FSamples.front().when;
    if (span < kShortest)
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(span).count();
    return static_cast<double>(FSamples.back().received - FSamples.front().received) / seconds;
}

namespace {

QString megabytes(double bytes) {
    return QString::number(bytes / 1e6, 'f', 1);
}

} // namespace

QString callProgressText(const TCallProgressFeed::Snapshot& progress, const QString& host,
                         std::optional<double> bytesPerSecond, bool reading) {
    if (reading)
        return QStringLiteral("Reading the reply...");
    QString line;
    using Step = net::CallProgress::Step;
    if (!progress.started || progress.step == Step::Connecting) {
        if (progress.request > 0)
            line = QStringLiteral("Connecting to the redirect's host...");
        else if (host.isEmpty())
            line = QStringLiteral("Connecting...");
        else
            line = QStringLiteral("Connecting to ") + text::withVisibleControls(host) +
                   QStringLiteral("...");
    } else if (progress.step == Step::Waiting) {
        line = QStringLiteral("Waiting for the reply...");
    } else {
        line = QStringLiteral("Receiving ") + megabytes(static_cast<double>(progress.received));
        if (progress.expected)
            line += QStringLiteral(" of ") + megabytes(static_cast<double>(*progress.expected));
        line += QStringLiteral(" MB");
        if (bytesPerSecond)
            line += QStringLiteral(", ") + megabytes(*bytesPerSecond) + QStringLiteral(" MB/s");
        line += QLatin1Char('.');
    }
    return line + QStringLiteral(" Escape cancels.");
}

} // namespace halvo::app

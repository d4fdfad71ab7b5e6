// Where a running call stands, as the window's progress strip words it. The client reports its
// steps and bytes on the call's own thread (net::CallOptions::progress); TCallProgressFeed keeps
// the latest report in atomics for the GUI thread to read whenever it likes, so the call thread
// never waits on the window. TTransferRate averages the bytes received over the last two
// seconds; callProgressText makes the strip's line. Plain C++ but for the QString of the text.
//
// Error contract: the feed's members are noexcept and thread-safe; TTransferRate and
// callProgressText throw only std::bad_alloc.
#pragma once

#include "halvo/net/web_client.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace halvo::app {

class TCallProgressFeed {
public:
    struct Snapshot {
        bool started = false; // the client has reported at least once
        net::CallProgress::Step step = net::CallProgress::Step::Connecting;
        int request = 0;
        std::uint64_t received = 0;
        std::optional<std::uint64_t> expected;
    };

    // On the call's thread.
    void store(const net::CallProgress& progress) noexcept;
    // On any thread. The members are read one by one, so a report that lands meanwhile can mix
    // with the one before for one reading; the next reading is whole again.
    Snapshot load() const noexcept;

private:
    static constexpr std::int64_t kNoLength = -1;
    std::atomic<int> FStep{-1}; // -1 until the first report
    std::atomic<int> FRequest{0};
    std::atomic<std::uint64_t> FReceived{0};
    std::atomic<std::int64_t> FExpected{kNoLength};
};

// Bytes per second over a sliding window of samples.
class TTransferRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWindow{2000};
    // A rate over less than this says more about the timer than about the network.
    static constexpr std::chrono::milliseconds kShortest{250};

    void add(Clock::time_point when, std::uint64_t received);
    void clear() { FSamples.clear(); }
    std::optional<double> bytesPerSecond() const;

private:
    struct Sample {
        Clock::time_point when;
        std::uint64_t received;
    };
    std::deque<Sample> FSamples;
};

// "Connecting to <host>...", "Waiting for the reply...", "Receiving 12.3 of 200.0 MB, 4.1 MB/s."
// (or "Receiving 12.3 MB, 4.1 MB/s." without a length, and without the rate until there is one)
// followed by " Escape cancels."; after the body, "Reading the reply...", which Escape cannot
// stop. MB are 10^6 bytes. The host is the typed URL's, its controls as marks; after a redirect
// the client does not say where it goes, so the line says "the redirect's host".
QString callProgressText(const TCallProgressFeed::Snapshot& progress, const QString& host,
                         std::optional<double> bytesPerSecond, bool reading);

} // namespace halvo::app

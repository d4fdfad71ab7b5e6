// TCallHistory: the calls made since the program started, for the call details window's History
// and Chart. In memory only, and bounded:
//
// - at most kMaxCalls (100) calls: the oldest is forgotten when another comes;
// - replies kept whole together at most kReplyBudgetBytes (256 MiB), and at most what a reply
//   let in may cost: a kReplyPeakMultiple-th (a tenth) of the memory the computer could spare
//   without them (halvo::memory::spareBytes, the figure every reply's body and parse are bounded
//   by). Past either, the oldest kept replies go first; a call whose reply went keeps its
//   summary (time, status, time taken, size, rows, rates changed) and its rates.
// - when a new reply is in, before it is parsed, kept replies go, oldest first, until they take
//   at most an eighth of the new reply (at least 4 MiB), and until its parse has the room it
//   would have had without them (makeRoomFor). So a large reply's peak grows by at most an
//   eighth of it, about 1.5% of what it costs (kReplyPeakMultiple times its size), a small
//   one's by at most 4 MiB: a run of small replies is kept whole, and of large ones the latest.
//   The one before the new reply goes too, though the memo still shows it: the memo lets it
//   go before the new reply's tree is built, at the call's peak, and the history must not
//   keep it there (kept, it raised the later calls' peak of bench/xvfb/first_call.sh's 20 MB
//   replies by 17 to 18 MB, their size).
//
// Keeping replies is a trade: the main window lets the last call's body go when the next reply
// is in (TForm1::letEarlierCallGo), so that a later call's peak holds one reply; what the history
// keeps beside it, and idle between calls, is what the bounds above let that trade cost.
//
// No widgets, so the bounds are tested without a window.
//
// Error contract: nothing here throws except std::bad_alloc.
#pragma once

#include "call_record.h"

#include "halvo/rates/rates_seen.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace halvo::app {

struct TCallEntry {
    // 1 for the program's first call; numbers go on when old calls are forgotten.
    int number = 0;
    // The record as the details window shows it; once the reply went, a copy without its bodies.
    std::shared_ptr<const TCallRecord> record;
    // What the call showed of each rate; empty when it did not fill the rates table.
    halvo::rates::TRatesSeen rates;
    // The rates table's Total Rows after the call; -1 when the call did not fill the table.
    int rows = -1;
    // The decoded body's size, still known once the reply went.
    std::uint64_t size = 0;
    // The bytes of the reply the entry holds (the bodies, the error body the report kept); 0
    // once the budget let it go.
    std::uint64_t keptBytes = 0;
    // The budget let the reply go: the call can be listed and charted, not shown or compared.
    bool replyDropped = false;
    // Whether the call filled the rates table.
    bool filledTable() const { return rows >= 0; }
};

class TCallHistory {
public:
    static constexpr std::size_t kMaxCalls = 100;
    static constexpr std::uint64_t kReplyBudgetBytes = std::uint64_t{256} << 20;
    static constexpr std::uint64_t kBesideParseShare = 8;
    static constexpr std::uint64_t kBesideParseMinBytes = std::uint64_t{4} << 20;

    explicit TCallHistory(std::size_t maxCalls = kMaxCalls,
                          std::uint64_t replyBudget = kReplyBudgetBytes);

    // The call that just ended. rates and rows: what it filled the rates table with (rows -1:
    // it did not). spare: the memory the computer can spare now (memory::spareBytes()), the
    // kept replies standing. Returns its entry.
    const TCallEntry& add(std::shared_ptr<const TCallRecord> record, halvo::rates::TRatesSeen rates,
                          int rows, std::uint64_t spare);

    // A reply of replyBytes is in and about to be parsed; spare as for add. Lets kept replies
    // go, oldest first, until they take at most
    // max(replyBytes / kBesideParseShare, kBesideParseMinBytes), and until spare and what went
    // are the room its parse may need (replyBytes * kReplyPeakMultiple). Returns the bytes let
    // go.
    std::uint64_t makeRoomFor(std::uint64_t replyBytes, std::uint64_t spare);

    // Oldest first.
    const std::deque<TCallEntry>& entries() const { return FEntries; }
    bool empty() const { return FEntries.empty(); }
    const TCallEntry& latest() const { return FEntries.back(); }
    // The entry of call number, or nullptr once it is forgotten.
    const TCallEntry* find(int number) const;

    // Bytes of the replies kept now.
    std::uint64_t keptBytes() const { return FKeptBytes; }
    // What the replies may take together with this much spare: the smaller of the budget and
    // (spare + keptBytes()) / kReplyPeakMultiple.
    std::uint64_t keptLimit(std::uint64_t spare) const;

    // Bytes of a record's replies: its bodies and the error bodies its report kept.
    static std::uint64_t replyBytesOf(const TCallRecord& record);

private:
    void dropReply(TCallEntry& entry);
    // Lets the oldest kept replies go until they take at most limit together.
    std::uint64_t dropDownTo(std::uint64_t limit);

    std::size_t FMaxCalls;
    std::uint64_t FReplyBudget;
    std::deque<TCallEntry> FEntries;
    std::uint64_t FKeptBytes = 0;
    int FNextNumber = 1;
};

} // namespace halvo::app

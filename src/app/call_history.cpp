#include "call_history.h"

#include "halvo/memory/memory_budget.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace halvo::app {

namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t saturatingTimes(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

} // namespace

TCallHistory::TCallHistory(std::size_t maxCalls, std::uint64_t replyBudget)
    : FMaxCalls(std::max<std::size_t>(maxCalls, 1)), FReplyBudget(replyBudget) {}

std::uint64_t TCallHistory::replyBytesOf(const TCallRecord& record) {
    std::uint64_t bytes = 0;
    if (record.body)
        bytes += record.body->size();
    if (record.receivedBody && record.receivedBody != record.body)
        bytes += record.receivedBody->size();
    for (const halvo::net::RequestReport& request : record.report.requests)
        bytes += request.body.size();
    return bytes;
}

std::uint64_t TCallHistory::keptLimit(std::uint64_t spare) const {
    // spare is read with the kept replies resident: without them the computer could spare
    // their bytes too.
    const std::uint64_t without = saturatingAdd(spare, FKeptBytes);
    return std::min(FReplyBudget, without / memory::kReplyPeakMultiple);
}

const TCallEntry& TCallHistory::add(std::shared_ptr<const TCallRecord> record,
                                    halvo::rates::TRatesSeen rates, int rows, std::uint64_t spare) {
    TCallEntry entry;
    entry.number = FNextNumber++;
    entry.rates = std::move(rates);
    entry.rows = rows;
    if (record) {
        entry.size = record->body ? record->body->size() : 0;
        entry.keptBytes = replyBytesOf(*record);
    }
    entry.record = std::move(record);
    const std::uint64_t limit = keptLimit(spare);
    FKeptBytes += entry.keptBytes;
    FEntries.push_back(std::move(entry));
    if (FEntries.size() > FMaxCalls) {
        FKeptBytes -= FEntries.front().keptBytes;
        FEntries.pop_front();
    }
    // A reply that could not be kept even alone goes itself, rather than every older one
    // before it.
    if (FEntries.back().keptBytes > limit)
        dropReply(FEntries.back());
    dropDownTo(limit);
    return FEntries.back();
}

std::uint64_t TCallHistory::makeRoomFor(std::uint64_t replyBytes, std::uint64_t spare) {
    std::uint64_t limit = std::max(replyBytes / kBesideParseShare, kBesideParseMinBytes);
    const std::uint64_t need = saturatingTimes(replyBytes, memory::kReplyPeakMultiple);
    if (spare < need) {
        const std::uint64_t missing = need - spare;
        limit = std::min(limit, FKeptBytes > missing ? FKeptBytes - missing : 0);
    }
    return dropDownTo(limit);
}

const TCallEntry* TCallHistory::find(int number) const {
    if (FEntries.empty() || number < FEntries.front().number || number > FEntries.back().number)
        return nullptr;
    // Numbers go up by one from the oldest kept.
    return &FEntries[static_cast<std::size_t>(number - FEntries.front().number)];
}

void TCallHistory::dropReply(TCallEntry& entry) {
    if (entry.keptBytes == 0 && entry.replyDropped)
        return;
    if (entry.record) {
        auto kept = std::make_shared<TCallRecord>(*entry.record);
        kept->body.reset();
        kept->receivedBody.reset();
        for (halvo::net::RequestReport& request : kept->report.requests) {
            request.body.clear();
            request.body.shrink_to_fit();
        }
        entry.record = std::move(kept);
    }
    FKeptBytes -= entry.keptBytes;
    entry.replyDropped = entry.replyDropped || entry.keptBytes > 0;
    entry.keptBytes = 0;
}

std::uint64_t TCallHistory::dropDownTo(std::uint64_t limit) {
    std::uint64_t dropped = 0;
    for (TCallEntry& entry : FEntries) {
        if (FKeptBytes <= limit)
            break;
        if (entry.keptBytes == 0)
            continue;
        dropped += entry.keptBytes;
        dropReply(entry);
    }
    return dropped;
}

} // namespace halvo::app

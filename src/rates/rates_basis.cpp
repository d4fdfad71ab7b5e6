#include "halvo/rates/rates_basis.h"

#include <algorithm>
#include <cstring>

namespace halvo::rates {

namespace {

// A kept price starts with one byte: its length when whole (at most kKeptBytes), or kLong, then
// the start's length, the whole length and the hash (eight bytes each, as stored), and the start.
constexpr unsigned char kLong = 0xFF;
static_assert(TKeptPrices::kKeptBytes < kLong);

std::uint64_t readWord(const char* at) {
    std::uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void appendWord(std::string& out, std::uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// The longest start of utf8 of at most max bytes that does not cut a character.
std::string_view startOf(std::string_view utf8, std::size_t max) {
    std::size_t end = std::min(max, utf8.size());
    if (end < utf8.size())
        while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
    return utf8.substr(0, end);
}

// The price with a long one compared as text: its start, length and hash.
PriceChange compareKept(const TKeptPrice& before, std::string_view after) {
    if (before.whole && after.size() <= TKeptPrices::kKeptBytes)
        return comparePrices(before.start, after);
    PriceChange change;
    const bool same =
        before.whole ? false : before.length == after.size() && before.hash == priceHash(after);
    change.kind = same ? PriceChange::Kind::Same : PriceChange::Kind::Changed;
    return change;
}

// Whether the price moved, without the delta: equal bytes are the same price at no cost.
bool moved(const TKeptPrice& before, std::string_view after) {
    if (before.whole && before.start == after)
        return false;
    return compareKept(before, after).kind != PriceChange::Kind::Same;
}

} // namespace

std::uint64_t priceHash(std::string_view utf8) {
    // FNV-1a: a hash that no one picks prices against; equal lengths are compared as well.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : utf8) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::uint32_t TKeptPrices::append(std::string_view start, bool whole, std::uint64_t length,
                                  std::uint64_t hash) {
    const std::size_t size = 1 + (whole ? 0 : 1 + 2 * sizeof(std::uint64_t)) + start.size();
    if (FBytes.size() + size > kMaxKeptBytes)
        return kNone;
    const auto id = static_cast<std::uint32_t>(FBytes.size());
    if (whole) {
        FBytes.push_back(static_cast<char>(start.size()));
    } else {
        FBytes.push_back(static_cast<char>(kLong));
        FBytes.push_back(static_cast<char>(start.size()));
        appendWord(FBytes, length);
        appendWord(FBytes, hash);
    }
    FBytes.append(start);
    return id;
}

std::uint32_t TKeptPrices::add(const TKeptPrice& price) {
    if (price.whole)
        return add(price.start);
    return append(price.start, false, price.length, price.hash);
}

std::uint32_t TKeptPrices::add(std::string_view utf8) {
    if (utf8.size() > kKeptBytes)
        return append(startOf(utf8, kKeptBytes), false, utf8.size(), priceHash(utf8));
    const std::uint64_t hash = priceHash(utf8);
    if (FSharedCount >= kSharedPrices)
        return append(utf8, true, utf8.size(), hash);
    if (FShared.size() < 2 * (FSharedCount + 1)) {
        // Doubled and filled again from the buffer: the offsets are all it holds.
        std::vector<std::uint32_t> slots(std::max<std::size_t>(64, 2 * FShared.size()), kNone);
        for (const std::uint32_t id : FShared) {
            if (id == kNone)
                continue;
            std::size_t at = priceHash(this->at(id).start) & (slots.size() - 1);
            while (slots[at] != kNone)
                at = (at + 1) & (slots.size() - 1);
            slots[at] = id;
        }
        FShared = std::move(slots);
    }
    std::size_t at = hash & (FShared.size() - 1);
    for (; FShared[at] != kNone; at = (at + 1) & (FShared.size() - 1))
        if (this->at(FShared[at]).start == utf8)
            return FShared[at];
    const std::uint32_t id = append(utf8, true, utf8.size(), hash);
    if (id != kNone) {
        FShared[at] = id;
        ++FSharedCount;
    }
    return id;
}

TKeptPrice TKeptPrices::at(std::uint32_t id) const {
    const char* entry = FBytes.data() + id;
    const auto first = static_cast<unsigned char>(entry[0]);
    TKeptPrice price;
    if (first != kLong) {
        price.start = std::string_view(entry + 1, first);
        price.length = first;
        return price;
    }
    const auto startSize = static_cast<unsigned char>(entry[1]);
    price.whole = false;
    price.length = readWord(entry + 2);
    price.hash = readWord(entry + 2 + sizeof(std::uint64_t));
    price.start = std::string_view(entry + 2 + 2 * sizeof(std::uint64_t), startSize);
    return price;
}

std::size_t TKeptPrices::memoryBytes() const {
    return FBytes.capacity() + FShared.capacity() * sizeof(std::uint32_t);
}

std::size_t TRatesBasis::memoryBytes() const {
    std::size_t bytes = sizeof(*this) + FPrices->memoryBytes();
    for (const TSymbolRows& rows : FSymbols)
        bytes += rows.prices.capacity() * sizeof(std::uint32_t) + rows.since.capacity();
    return bytes;
}

TRowChange TRatesComparison::rowChange(std::size_t row, std::string_view price) const {
    TRowChange out;
    if (!FCompared || row >= FBefore.size() || FBefore[row] == TKeptPrices::kNone)
        return out;
    out.known = true;
    const std::uint32_t before = FBefore[row];
    if (before == kNew) {
        out.change.kind = PriceChange::Kind::Added;
        out.since = FLastFill;
        return out;
    }
    const TKeptPrice kept = FPrices->at(before);
    out.change = compareKept(kept, price);
    out.before = std::string(kept.start);
    out.since = FSince[FSymbol[row]];
    return out;
}

std::size_t TRatesComparison::memoryBytes() const {
    std::size_t bytes =
        sizeof(*this) + FBefore.capacity() * sizeof(std::uint32_t) + FSymbol.capacity();
    for (const TGoneRate& gone : FGone)
        bytes += sizeof gone + gone.price.capacity() + gone.since.capacity();
    return bytes + (FPrices ? FPrices->memoryBytes() : 0);
}

TRatesFill::TRatesFill(std::shared_ptr<const TRatesBasis> earlier, std::string time)
    : FEarlier(std::move(earlier)), FNext(std::make_shared<TRatesBasis>()),
      FComparison(std::make_shared<TRatesComparison>()) {
    FNext->FLastFill = std::move(time);
    if (!FEarlier)
        return;
    FComparison->FCompared = true;
    FComparison->FPrices = FEarlier->FPrices;
    for (std::size_t at = 0; at < kRateSymbolCount; ++at)
        FComparison->FSince[at] = FEarlier->FSymbols[at].since;
    FComparison->FLastFill = FEarlier->FLastFill;
}

void TRatesFill::reserve(std::size_t rows) {
    if (!FEarlier)
        return;
    FComparison->FBefore.reserve(rows);
    FComparison->FSymbol.reserve(rows);
    // Calls in a row have much the same rows: room for as many of each symbol as the last had,
    // rather than room doubled past them.
    for (std::size_t at = 0; at < kRateSymbolCount; ++at)
        FNext->FSymbols[at].prices.reserve(std::min(rows, FEarlier->FSymbols[at].prices.size()));
}

void TRatesFill::row(int symbol, std::string_view price) {
    const auto at = static_cast<std::size_t>(symbol);
    TRatesBasis::TSymbolRows& next = FNext->FSymbols.at(at);
    const std::size_t k = next.prices.size();
    if (k == 0)
        FSeen.rates.push_back({symbol, std::string(price)});

    std::uint32_t before = TRatesComparison::kNew;
    if (FEarlier) {
        const TRatesBasis::TSymbolRows& earlier = FEarlier->FSymbols[at];
        if (k < earlier.prices.size())
            before = earlier.prices[k];
        FComparison->FBefore.push_back(before);
        FComparison->FSymbol.push_back(static_cast<std::uint8_t>(symbol));
    }
    if (before == TRatesComparison::kNew || before == TKeptPrices::kNone) {
        next.prices.push_back(FNext->FPrices->add(price));
        FSeen.added += before == TRatesComparison::kNew ? 1 : 0;
        return;
    }
    const TKeptPrice kept = FEarlier->price(before);
    if (kept.whole && kept.start == price) {
        next.prices.push_back(keep(before, price));
        return;
    }
    next.prices.push_back(FNext->FPrices->add(price));
    if (moved(kept, price))
        ++FSeen.changed;
}

std::uint32_t TRatesFill::keep(std::uint32_t earlier, std::string_view price) {
    if (FCarried.empty())
        FCarried.resize(std::size_t{1} << 14);
    TCarried& carried = FCarried[(earlier * 2654435761u) >> 18];
    if (carried.earlier != earlier || carried.next == TKeptPrices::kNone)
        carried = {earlier, FNext->FPrices->add(price)};
    return carried.next;
}

TRatesFill::TOutcome TRatesFill::finish() {
    for (std::size_t at = 0; at < kRateSymbolCount; ++at) {
        TRatesBasis::TSymbolRows& next = FNext->FSymbols[at];
        if (!next.prices.empty()) {
            next.since = FNext->FLastFill;
            next.inLastFill = true;
        }
        if (!FEarlier)
            continue;
        const TRatesBasis::TSymbolRows& earlier = FEarlier->FSymbols[at];
        if (earlier.inLastFill && earlier.prices.size() > next.prices.size())
            FSeen.removed += static_cast<int>(earlier.prices.size() - next.prices.size());
        if (!next.prices.empty() || earlier.prices.empty())
            continue;
        if (earlier.inLastFill) {
            const std::uint32_t first = earlier.prices.front();
            FComparison->FGone.push_back({static_cast<int>(at),
                                          first == TKeptPrices::kNone
                                              ? std::string()
                                              : std::string(FEarlier->price(first).start),
                                          earlier.prices.size(), earlier.since});
        }
        // Carried forward, so that the rate is compared with its last price when it comes back.
        next.since = earlier.since;
        next.prices.reserve(earlier.prices.size());
        for (const std::uint32_t id : earlier.prices) {
            if (id == TKeptPrices::kNone) {
                next.prices.push_back(id);
                continue;
            }
            next.prices.push_back(FNext->FPrices->add(FEarlier->price(id)));
        }
    }
    // Room well past the rows goes back: a reply's hint of entries counts those of slugs not
    // catalogued, and a vector grown by doubling may stand at twice its rows.
    const auto trim = [](auto& rows) {
        if (rows.capacity() > rows.size() + rows.size() / 4 + 1024)
            rows.shrink_to_fit();
    };
    trim(FComparison->FBefore);
    trim(FComparison->FSymbol);
    for (TRatesBasis::TSymbolRows& rows : FNext->FSymbols)
        trim(rows.prices);
    TOutcome outcome;
    outcome.basis = std::move(FNext);
    outcome.comparison = std::move(FComparison);
    outcome.seen = std::move(FSeen);
    return outcome;
}

} // namespace halvo::rates

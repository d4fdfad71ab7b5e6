// What the rates table's marks compare a fill with, and the comparison of one fill against it.
//
// TRatesBasis keeps, for each catalogued symbol, the prices of its rows in the last successful
// fill that had the symbol, and that fill's time: a fill without a symbol carries the symbol's
// earlier rows forward, so that a rate that comes back is compared with its last price. Rows are
// matched by symbol and order, the k-th row of a symbol with the k-th row of that symbol before:
// a reply whose array order changed, or one that lists a symbol on a million rows, is compared
// row for row without a key per row.
//
// What is kept is small and bounded: each price once as UTF-8 (a price met again is shared, up to
// kSharedPrices distinct ones), four bytes per row, at most kKeptBytes of one price (a longer one
// is kept as its start, its length and a hash, and compared as text), and at most kMaxKeptBytes
// of price text in all; a row past that budget is not compared (TRowChange::known is false).
// A comparison adds five bytes per row of the table, and keeps the prices (not the rows) of the
// basis it was made against.
//
// Text is UTF-8 as received; prices are compared as price_change.h says.
//
// Error contract: std::bad_alloc when memory runs out; nothing else throws.
#pragma once

#include "halvo/rates/price_change.h"
#include "halvo/rates/rate_symbols.h"
#include "halvo/rates/rates_seen.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::rates {

inline constexpr std::size_t kRateSymbolCount = RateSymbols.size();

// A price as kept: all of it, or for a long one its start and what tells it from another.
struct TKeptPrice {
    std::string_view start;
    bool whole = true;
    std::uint64_t length = 0; // of the whole price
    std::uint64_t hash = 0;   // of the whole price, when not whole
};

// Prices as UTF-8 in one buffer, each named by its offset.
class TKeptPrices {
public:
    static constexpr std::size_t kKeptBytes = 240;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;
    static constexpr std::size_t kSharedPrices = std::size_t{1} << 14;
    // No price: the budget was spent.
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::uint32_t add(std::string_view utf8);
    // A price of another store, as it was kept there (a long one stays its start and hash).
    std::uint32_t add(const TKeptPrice& price);
    TKeptPrice at(std::uint32_t id) const;
    std::size_t memoryBytes() const;

private:
    std::uint32_t append(std::string_view start, bool whole, std::uint64_t length,
                         std::uint64_t hash);

    std::string FBytes;
    // Open addressing over the offsets of shared prices (kNone: a free slot), at most half full.
    std::vector<std::uint32_t> FShared;
    std::size_t FSharedCount = 0;
};

std::uint64_t priceHash(std::string_view utf8);

class TRatesBasis {
public:
    struct TSymbolRows {
        std::vector<std::uint32_t> prices; // ids in the basis's prices, the table's order
        std::string since;                 // "HH:mm:ss" of the fill that had them
        bool inLastFill = false;
    };

    // The time of the fill it was made from.
    const std::string& lastFill() const { return FLastFill; }
    const TSymbolRows& symbol(int symbol) const {
        return FSymbols.at(static_cast<std::size_t>(symbol));
    }
    TKeptPrice price(std::uint32_t id) const { return FPrices->at(id); }
    std::size_t memoryBytes() const;

private:
    friend class TRatesFill;

    std::string FLastFill;
    std::array<TSymbolRows, kRateSymbolCount> FSymbols;
    // Shared with the comparisons made against this basis, which need its prices and not its
    // rows once their fill has ended.
    std::shared_ptr<TKeptPrices> FPrices = std::make_shared<TKeptPrices>();
};

// How one row of the table compares with the basis.
struct TRowChange {
    bool known = false; // false: not compared (no earlier fill, or past the basis's budget)
    PriceChange change;
    std::string before; // the earlier price as received (the start of a long one); empty if new
    std::string since;  // "HH:mm:ss" of the fill it is compared with
};

// A rate the earlier fill had and this one has not: its first row's price, its rows.
struct TGoneRate {
    int symbol = -1;
    std::string price;
    std::size_t rows = 0;
    std::string since;
};

class TRatesComparison {
public:
    // row: the table's data row, 0-based; price: its price now, UTF-8 as received.
    TRowChange rowChange(std::size_t row, std::string_view price) const;
    std::size_t rows() const { return FBefore.size(); }
    // In the catalogue's order.
    const std::vector<TGoneRate>& gone() const { return FGone; }
    std::size_t memoryBytes() const;

private:
    friend class TRatesFill;
    static constexpr std::uint32_t kNew = UINT32_MAX - 1;

    bool FCompared = false; // false: the first fill, nothing to compare with
    std::shared_ptr<const TKeptPrices> FPrices;
    std::array<std::string, kRateSymbolCount> FSince;
    std::string FLastFill;
    std::vector<std::uint32_t> FBefore; // per row: the earlier price's id, kNew or kNone
    std::vector<std::uint8_t> FSymbol;  // per row
    std::vector<TGoneRate> FGone;
};

// A fill of the table compared with the basis as it goes: hand it each row in the table's order.
class TRatesFill {
public:
    // earlier: null before the first successful fill; time: this fill's "HH:mm:ss".
    TRatesFill(std::shared_ptr<const TRatesBasis> earlier, std::string time);
    TRatesFill(const TRatesFill&) = delete;
    TRatesFill& operator=(const TRatesFill&) = delete;

    // A hint: at most that many rows follow.
    void reserve(std::size_t rows);
    void row(int symbol, std::string_view price);

    struct TOutcome {
        std::shared_ptr<const TRatesBasis> basis; // for the next fill
        std::shared_ptr<const TRatesComparison> comparison;
        TRatesSeen seen;
    };
    // Once, after the last row.
    TOutcome finish();

private:
    // The id the next basis gave a price of the earlier one: calls in a row repeat most prices,
    // and a row whose price is its earlier row's then costs no look-up by its text.
    struct TCarried {
        std::uint32_t earlier = TKeptPrices::kNone;
        std::uint32_t next = TKeptPrices::kNone;
    };
    std::uint32_t keep(std::uint32_t earlier, std::string_view price);

    std::shared_ptr<const TRatesBasis> FEarlier;
    std::vector<TCarried> FCarried;
    std::shared_ptr<TRatesBasis> FNext;
    std::shared_ptr<TRatesComparison> FComparison;
    TRatesSeen FSeen;
};

} // namespace halvo::rates

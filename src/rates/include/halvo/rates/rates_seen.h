// What one fill of the rates table showed of each catalogued rate, for what follows a call
// across calls (the history of this run's calls, a rate drawn over time): each symbol's first
// row, and how the fill's rows compared with the rates seen before. Small whatever the table
// holds: at most one entry per catalogued symbol.
//
// Error contract: plain data.
#pragma once

#include <string>
#include <vector>

namespace halvo::rates {

struct TRateSeen {
    int symbol = -1;   // position in RateSymbols
    std::string price; // the Price cell's text as received, UTF-8
};

struct TRatesSeen {
    // In the table's order; empty before the first fill, and after a fill of no rows.
    std::vector<TRateSeen> rates;
    // Rows whose price moved (up, down, or another text) against the last call that had them,
    // rows of a rate no call had before, rates the earlier call had and this one has not.
    int changed = 0;
    int added = 0;
    int removed = 0;
};

} // namespace halvo::rates

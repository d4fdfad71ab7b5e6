// What the value model of a JSON text will cost before it is built: one quick pass over the
// bytes counts the values, the member names and the text that does not fit in a record, so that
// a caller can refuse a text too large for the memory it can spare instead of running out of it
// half-way through the parse. Plain C++.
//
// Error contract: nothing here throws. Malformed text gives a figure too (of what the pass read
// as tokens); it is an estimate, not a check.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvo::json {

struct TJSONModelCost {
    std::uint64_t values = 0; // every value, containers included: the rows of the text's tree
    std::uint64_t names = 0;  // member names
    // The model once built: a 16-byte record a value and a name, and the UTF-16 of every string
    // or number too long to stand in its record (rounded as the model stores it).
    std::uint64_t modelBytes = 0;
    // The most the parse holds at once: the model and, beside it, the records of the containers
    // still open (at most one more record a value and a name). The tree's rows of a shown text
    // (12 to 16 bytes a value) take the place of those once the parse has ended, so this is also
    // what showing the text needs.
    std::uint64_t peakBytes = 0;
};

TJSONModelCost estimateModelCost(std::string_view text) noexcept;

// Whether a text of this many bytes may cost more than budget bytes: false means it cannot,
// whatever it holds, and the pass of estimateModelCost can be spared.
bool mayExceedBudget(std::uint64_t textBytes, std::uint64_t budget) noexcept;

} // namespace halvo::json

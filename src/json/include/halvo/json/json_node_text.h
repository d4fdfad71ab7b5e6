// The text of a tree row made from a JSON value, whichever source keeps the row: the root shows
// its value, a member "name : value", an element "[index] value"; a container shows its brackets
// and, when asked, its child count and its size estimate. Scalars show their compact text
// (numbers exactly as sent).
//
// Error contract: throws std::bad_alloc when out cannot grow.
#pragma once

#include "halvo/json/json_value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvo::json {

// Whether the value is a row of its own text with no children: a string, a number, true, false
// or null. The rows are made by this rule, so whoever asks it agrees with them.
bool isScalarValue(const TJSONValue& value) noexcept;

// How a row met its value, kept as its text source's tag: the root value, a member of an object
// (the source is the member), or an element of an array (the source is the value; the row's
// place is its index).
enum class TJsonNodeLabel : unsigned { Root = 0, Member = 1, Element = 2 };

struct TJsonTreeSuffixes {
    bool childrenCounts = true; // " (n)" after container nodes
    bool byteSizes = false;     // " (size: n bytes)" after container nodes
};

// Appends the start of the row's text to out, at most maxUnits units of it (a view that paints
// one line of a 300 MB string needs only what fits in sight). source is the TJSONPair for a
// member, else the value record; row is an element's index; estimate is shown for a container
// when suffixes.byteSizes is set. A value of no known kind has no text.
void appendJsonNodeText(std::u16string& out, const void* source, TJsonNodeLabel label,
                        std::uint32_t row, const TJsonTreeSuffixes& suffixes, std::int64_t estimate,
                        std::size_t maxUnits);

} // namespace halvo::json

// The rows a tree view makes of a value, read from the model for it: one row for the value and
// one for every member and element below it, in text order (depth first), met by one walk that
// keeps its open containers on a stack of its own (a reply nests deeper than calls can), and the
// questions a row asks of its neighbours afterwards. The tree index keeps the rows and their size
// estimates as made here, the only place they are made; a node store takes them from the index.
//
// Error contract: the walk throws std::bad_alloc when its stack cannot grow and passes on what
// the sink throws; the questions never throw.
#pragma once

#include "halvo/json/json_node_text.h"
#include "halvo/json/json_value.h"

#include <cstddef>
#include <cstdint>

namespace halvo::json {

struct TJsonRow {
    // The value the row shows; for a member its record also opens the member's pair.
    const TJSONValue* value;
    // What the row's text is made from (appendJsonNodeText): the pair for a member, else value.
    const void* textSource;
    TJsonNodeLabel label;
    std::uint32_t index; // among its parent's members or elements; 0 for the root
    bool container;      // an object or an array: its children follow, then closed()
    bool known;          // false for a value of no known kind, after which the walk stops
};

class TJsonRowSink {
public:
    // A row under the row parent (0 for the root value's); returns the id that its children's
    // rows will name as their parent.
    virtual std::uint32_t row(const TJsonRow& row, std::uint32_t parent) = 0;
    // After the children of the container row id: its size estimate in bytes (for a member the
    // whole member's, its name included), or 0 when estimates were not asked for.
    virtual void closed(std::uint32_t id, std::int64_t estimate) = 0;

protected:
    TJsonRowSink() = default;
    TJsonRowSink(const TJsonRowSink&) = default;
    TJsonRowSink& operator=(const TJsonRowSink&) = default;
    ~TJsonRowSink() = default;
};

// Tells sink about every row of root. Returns false when it met a value of no known kind: that
// row is made, and every container still open is closed, innermost first, so that the sink can
// leave consistent what it built.
bool walkJsonRows(const TJSONValue& root, TJsonRowSink& sink, bool estimates);

// The number of rows walkJsonRows makes of root, before any is made.
std::size_t countJsonRows(const TJSONValue& root);

// Whether the value is an object or an array, and whether it is of a kind the model knows.
bool isContainerValue(const TJSONValue& value) noexcept;
bool isKnownValue(const TJSONValue& value) noexcept;
// The number of members or elements of a container, 0 for any other value.
std::uint32_t childCountOf(const TJSONValue& value) noexcept;
// The value of the container's member or element at row, which must be in range.
const TJSONValue* childValueOf(const TJSONValue& container, std::uint32_t row) noexcept;
// Where child, the value of one of container's members or elements, stands among them.
std::uint32_t rowOfChild(const TJSONValue& container, const TJSONValue& child) noexcept;
// The member whose value is value (the value of one of an object's members).
const TJSONPair* memberOfValue(const TJSONValue& value) noexcept;

} // namespace halvo::json

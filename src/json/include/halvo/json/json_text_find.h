// Finding typed text in a JSON document, as a find bar does while the user types: in member
// names and in values (strings by their decoded characters, numbers by their literal as sent,
// true, false and null by those words), case-insensitively by Unicode case folding. Persian
// text is typed with either the Arabic or the Persian form of yeh (U+064A, U+06CC) and kaf
// (U+0643, U+06A9), and digits in any of the three digit sets (U+0030, U+0660, U+06F0): each
// pair, and each digit across the sets, matches the other.
//
// Error contract: building a needle may throw std::bad_alloc; finding throws only what the
// visitor throws, and std::bad_alloc when its stack or buffer cannot grow.
//
// This header is what a caller uses (the window's find); the folding and the tuning its tests
// reach are private (json_text_find_internal.h, through halvo_json_query_internals).
#pragma once

#include "halvo/json/json_value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::json {

class TTextNeedle {
public:
    explicit TTextNeedle(std::u16string_view typed);

    bool empty() const noexcept { return FFolded.empty(); }
    // Whether text, folded, holds the needle.
    bool foundIn(std::u16string_view text) const;

private:
    std::u16string FFolded;
    bool FAscii = true;
};

// One place of a document: a value and, for the value of an object member, that member; order
// counts the places before it in document order (the root is 0), which is its row in a fully
// expanded tree.
struct TJSONPlace {
    const TJSONValue* value = nullptr;
    const TJSONPair* member = nullptr;
    std::size_t order = 0;
};

class TTextFindVisitor {
public:
    // A place whose member name or value holds the needle, in document order (the order of a
    // fully expanded tree's rows). Returning false ends the find.
    virtual bool found(const TJSONPlace& place) = 0;

protected:
    ~TTextFindVisitor() = default;
};

// Visits every match under root (root included). Stops early, returning false, when the
// visitor says so or when stop becomes true (checked every few thousand places); true when the
// whole document was searched.
bool findText(const TJSONValue& root, const TTextNeedle& needle, TTextFindVisitor& visitor,
              const std::atomic<bool>* stop = nullptr);

// The document-order positions (TJSONPlace::order) of the places whose values are the given
// ones (a member's value stands for the member), ascending, each once. For results that know
// their values but not where they stand, such as a query's nodelist; one walk of the document.
std::vector<std::uint32_t> orderOfValues(const TJSONValue& root,
                                         const std::vector<const TJSONValue*>& values,
                                         const std::atomic<bool>* stop = nullptr);

} // namespace halvo::json

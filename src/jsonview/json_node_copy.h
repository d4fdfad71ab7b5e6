// What the tree's copy commands take out of a node built from a JSON value: the value as text
// and the path that leads to it from the root. Plain C++, no Qt.
//
// Value text: a string gives its own characters, a number its literal, true, false and null
// their words; an object or an array gives compact JSON text in which every string is escaped
// as JSON needs (quote, backslash, control characters, unpaired surrogates), so that it parses
// again to the same value.
//
// Path: JSONPath from the root "$": a member whose name is a plain ASCII identifier as ".name",
// any other name in brackets as a double-quoted string with the same escapes ("$['a b']" is
// written $["a b"]); an element as "[index]". A member whose name also stands earlier in its
// object (JSON allows repeated names) is reached by that path only as the first of them; the
// path tells so.
//
// Error contract: nothing here throws except std::bad_alloc (or std::length_error) when the
// text does not fit in memory.
#pragma once

#include "halvo/json/json_value.h"
#include "tree_source.h"

#include <optional>
#include <string>

namespace halvo::jsonview {

// The value a node shows, or nullptr for a node not built from a value.
const TJSONValue* jsonValueOfNode(const TTreeSource& source, std::uint32_t id);

// The value's text as described above; its length in UTF-16 units; the text written to out,
// which must have room for exactly that many units.
std::u16string jsonValueText(const TJSONValue& value);
std::size_t jsonValueTextLength(const TJSONValue& value);
void writeJsonValueText(const TJSONValue& value, char16_t* out);

struct TJsonNodePath {
    std::u16string text;
    // Some member on the way has a name that an earlier member of its object has too: the path
    // leads to the first of them.
    bool leadsToFirstOfRepeatedName = false;
};

// The path of a node built from a value, or nothing for a node that was not.
std::optional<TJsonNodePath> jsonPathOfNode(const TTreeSource& source, std::uint32_t id);

} // namespace halvo::jsonview

// What the copy commands take out of a value: its text, and the steps of the path that leads to
// it. Plain C++, no Qt.
//
// Value text: a string gives its own characters, a number its literal, true, false and null
// their words; an object or an array gives compact JSON text in which every string is escaped
// as JSON needs (quote, backslash, control characters, unpaired surrogates), so that it parses
// again to the same value.
//
// Path steps, readable JSONPath: a member whose name is a plain ASCII identifier as ".name",
// any other name in brackets as a double-quoted string with the same escapes ("$['a b']" is
// written $["a b"]); an element as "[index]". The path starts at the root "$".
//
// Error contract: nothing here throws except std::bad_alloc (or std::length_error) when the
// text does not fit in memory.
#pragma once

#include "halvo/json/json_value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace halvo::json {

// The value's text as described above; its length in UTF-16 units; the text written to out,
// which must have room for exactly that many units.
std::u16string jsonValueText(const TJSONValue& value);
std::size_t jsonValueTextLength(const TJSONValue& value);
void writeJsonValueText(const TJSONValue& value, char16_t* out);

// Appends one step of a readable path: a member by its name, an element by its index.
void appendJsonPathMember(std::u16string& out, std::u16string_view name);
void appendJsonPathIndex(std::u16string& out, std::uint32_t index);

} // namespace halvo::json

// Structured field values (RFC 8941) as far as the RateLimit fields use them: Lists and
// Dictionaries of Items with Parameters, their Integers, Strings and Tokens kept, every other
// kind read by its grammar and kept as Other. A value that breaks the grammar anywhere gives
// nullopt as a whole, as section 4.2 says a field that fails to parse is ignored.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::net {

struct SfValue {
    enum class Kind { Integer, String, Token, Other } kind = Kind::Other;
    std::int64_t integer = 0;
    std::string text; // of a String (unescaped) or a Token
};

struct SfItem {
    SfValue value;
    std::vector<std::pair<std::string, SfValue>> parameters;
    std::string key; // a dictionary member's
};

// A List (section 4.2.1); nullopt for an empty one, which is no field at all.
std::optional<std::vector<SfItem>> sfList(std::string_view value);
// A Dictionary (section 4.2.2), its members in order, each with its key.
std::optional<std::vector<SfItem>> sfDictionary(std::string_view value);

// A non-negative Integer; the figures of these fields are never negative.
std::optional<std::uint64_t> countOf(const SfValue& value);
// The non-negative Integer of the parameter of that name, the last of a repeated key
// (section 4.2.3.2).
std::optional<std::uint64_t> parameterOf(const SfItem& item, std::string_view name);

} // namespace halvo::net

// What the parts of the query's parser share: the failure it throws (ParseFailure, at a 0-based
// character position), the classes of characters, the decoding of its text, the reading of literals
// and the type rules of filter expressions (RFC 9535 section 2.4.3).
#pragma once

#include "query_ast.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace halvo::json::query {

struct ParseFailure {
    std::size_t at; // 0-based
    std::string reason;
};

[[noreturn]] inline void fail(std::size_t at, std::string reason) {
    throw ParseFailure{at, std::move(reason)};
}

inline bool isBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
inline bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
inline bool isAlpha(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isNameFirst(char32_t c) {
    return isAlpha(c) || c == '_' || (c >= 0x80 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0x10FFFF);
}
inline bool isNameChar(char32_t c) {
    return isNameFirst(c) || isDigit(c);
}
inline bool isLower(char32_t c) {
    return c >= 'a' && c <= 'z';
}
inline int hexValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// The string literal that starts at in[at] (its quote), up to and with its closing quote;
// at ends after it.
OwnedText readStringLiteral(std::u32string_view in, std::size_t& at);

// The integer that starts at in[at] (an index or a slice's bound); at ends after it.
std::int64_t readIntLiteral(std::u32string_view in, std::size_t& at);
// Moves at past the number literal that starts at in[at].
void scanNumberLiteral(std::u32string_view in, std::size_t& at);

// The query as code points, or false with the 0-based character position where it is not
// well-formed.
bool decode(std::string_view utf8, std::u32string& out, std::size_t& bad);
bool decode(std::u16string_view utf16, std::u32string& out, std::size_t& bad);

const char* functionName(Function f);

// The type rules, each for an expression of query q. The require* throw ParseFailure at the
// expression when it is not of the type its place asks for.
bool isValueType(const JsonQueryImpl& q, const Expr& e);
bool isNodesType(const Expr& e);
void requireLogical(const Expr& e);
void requireComparable(const JsonQueryImpl& q, const Expr& e);

} // namespace halvo::json::query

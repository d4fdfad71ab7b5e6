// The compiled form of a query: flat tables of paths, selectors and expressions that refer to
// each other by index, so that nothing in it is deeper than the text's own nesting.
#pragma once

#include "halvo/json/json_query.h"
#include "query_regex.h"
#include "query_text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace halvo::json::query {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Selector {
    enum class Kind : std::uint8_t { Name, Wildcard, Index, Slice, Filter };
    Selector(Kind k) : kind(k) {} // NOLINT(google-explicit-constructor): tables read better
    Kind kind;
    bool hasStart = false, hasEnd = false, hasStep = false;
    OwnedText name;
    std::int64_t index = 0; // Index, or a slice's start
    std::int64_t end = 0, step = 1;
    std::uint32_t filter = kNone; // the logical expression
};

struct Segment {
    bool descendant = false;
    std::vector<Selector> selectors;
};

struct Path {
    bool absolute = true; // $ or @
    bool singular = true; // only name and index selectors, one per child segment
    std::vector<Segment> segments;
};

enum class CompareOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
enum class Function : std::uint8_t { Length, Count, Match, Search, Value };
enum class LiteralKind : std::uint8_t { String, Number, True, False, Null };

struct Expr {
    enum class Kind : std::uint8_t { Or, And, Not, Compare, Query, Literal, Call };
    Expr(Kind k) : kind(k) {} // NOLINT(google-explicit-constructor)
    Kind kind;
    bool parenthesized = false;
    CompareOp op = CompareOp::Eq;
    Function function = Function::Length;
    LiteralKind literal = LiteralKind::Null;
    std::uint32_t position = 0;  // where the text of this expression starts
    std::uint32_t path = kNone;  // Query
    std::uint32_t regex = kNone; // Call of match/search with a literal pattern
    OwnedText text;              // a string literal's value, a number literal's text
    std::vector<std::uint32_t> operands;
};

struct JsonQueryImpl {
    std::vector<Path> paths;
    std::vector<Expr> exprs;
    std::vector<std::unique_ptr<CompiledRegex>> regexes;
    std::uint32_t main = 0;
};

} // namespace halvo::json::query

namespace halvo::json {
struct JsonQuery::Impl : query::JsonQueryImpl {};
} // namespace halvo::json

namespace halvo::json::query {
// The compiled query, or nullptr with Error filled (query_parser.cpp; Input is std::string_view
// holding UTF-8 or std::u16string_view).
template <class Input> std::unique_ptr<JsonQuery::Impl> compileText(Input text, QueryError& error);
} // namespace halvo::json::query

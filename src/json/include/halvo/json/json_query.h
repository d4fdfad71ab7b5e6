// JSONPath queries (RFC 9535) over the JSON value model: a query is compiled once from its text
// and then evaluated against any number of documents, giving the selected nodes in document
// order with, on request, their normalized paths.
//
// What the RFC leaves to the implementation, and what our documents add:
// - Duplicate member names are kept by the model. A name selector (`.a`, `['a']`) selects every
//   member of that name, in document order, so `$.a` can give several nodes. A singular query
//   used as a value in a filter (`@.a == 1`, `length(@.a)`, `match(@.a, ...)`) takes the first
//   member of that name, as TJSONObject::getValue does. Two objects are equal when they have as
//   many members and their members pair up by name, the k-th member of a name in one with the
//   k-th member of that name in the other, with equal values.
// - Numbers are compared by their decimal value, exactly: 1 == 1.0 == 10e-1, -0 == 0, and two
//   long literals that differ in their 30th digit differ.
// - Positions in queries count characters (Unicode scalar values) from 1, whether the query came
//   as UTF-8 or as UTF-16. Nesting of brackets, filters, parentheses and function arguments is
//   limited to kMaxQueryNesting levels.
// - match() and search() take I-Regexp (RFC 9485), run by ICU. A pattern that is not I-Regexp
//   makes the function false. A pattern that runs past ICU's time limit on one subject ends the
//   evaluation with an error (never a hang).
// - One budget bounds a whole evaluation, however many subjects its regular expressions try:
//   its time, the nodes it visits, and the stop flag, which the matcher reads while it runs.
// - Normalized paths are written as RFC 9535 section 2.7 says; a lone surrogate in a member name
//   (our strings may hold one) is written as it is, as the name holds it.
//
// Error contract: compile and evaluate never throw; a query that does not compile carries a
// QueryError, an evaluation that does not finish (stopped, a regular expression over its limit,
// too many nodes, past its time, memory exhausted) carries a status and message and no nodes.
// The text helpers at the end may throw std::bad_alloc, and what their flush throws.
//
// This header is what a caller uses (the window's find, halvo-query, the fuzz target); the
// query's parts and the whole-value text form its tests read are private (query/*.h, reached
// through halvo_json_query_internals).
#pragma once

#include "halvo/json/json_value.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::json {

namespace detail {
struct NodeListAccess; // the evaluation's way to fill a list (query/query_node_list.h)
} // namespace detail

inline constexpr std::size_t kMaxQueryNesting = 256;

struct QueryError {
    std::size_t position = 0; // 1-based, in characters of the query
    std::string reason;       // e.g. "expected ']'"
    // "at 7: expected ']'"
    std::string message() const;
};

enum class EvalStatus : std::uint8_t {
    Ok,
    Stopped,
    RegexTooCostly,
    TooManyNodes,
    OutOfMemory,
    TimedOut,
};

struct EvalOptions {
    // Record where each node was found, for NodeList::path.
    bool wantPaths = false;
    // Read at every node and, while a regular expression runs, every few thousand steps of its
    // engine; when it reads true the evaluation ends as Stopped. May be set from another thread.
    const std::atomic<bool>* stop = nullptr;
    // The whole evaluation's time, regular expressions included; past it the evaluation ends as
    // TimedOut. Zero: no limit.
    std::chrono::milliseconds timeLimit{0};
    // The most nodes the whole evaluation may visit, in every nodelist, walk and filter: a
    // filter with a query of its own tried on every node costs the square of the document.
    std::uint64_t maxVisits = std::uint64_t{1} << 34;
    // The most nodes any one nodelist may hold, the result's or one on the way to it: a query
    // like $[*,*,*][*,*,*][*,*,*]... multiplies its nodes with each segment.
    std::size_t maxNodes = std::size_t{1} << 27;
};

// The selected nodes: places in the model (the document must outlive the list), in document
// order as the query's segments give it, duplicates kept.
class NodeList {
public:
    std::size_t size() const noexcept { return FNodes.size(); }
    bool empty() const noexcept { return FNodes.empty(); }
    const TJSONValue& value(std::size_t i) const noexcept { return *FNodes[i].value; }
    // The normalized path of node I, e.g. $['items'][0]['slug']; only when the evaluation was
    // asked for paths (otherwise "$").
    std::u16string path(std::size_t i) const;

private:
    // One step of a path: a member (its pair) or an element (its index), below parent.
    struct Step {
        std::uint32_t parent;
        std::uint32_t index;
        const TJSONPair* member; // nullptr for an element
    };
    struct Node {
        const TJSONValue* value;
        std::uint32_t step; // into steps; 0 is the root
    };

    std::vector<Node> FNodes;
    std::vector<Step> FSteps;

    friend class JsonQuery;
    friend struct detail::NodeListAccess;
};

struct EvalResult {
    EvalStatus status = EvalStatus::Ok;
    std::string message; // empty when Ok
    NodeList nodes;
};

class JsonQuery {
public:
    JsonQuery();
    ~JsonQuery();
    JsonQuery(JsonQuery&&) noexcept;
    JsonQuery& operator=(JsonQuery&&) noexcept;

    // An empty query (valid() false) with Error filled when Text is not a well-formed,
    // well-typed query. Ill-formed UTF-8 or UTF-16 is an error at its position.
    static JsonQuery compile(std::string_view utf8, QueryError& error);
    static JsonQuery compile(std::u16string_view utf16, QueryError& error);

    bool valid() const noexcept { return FImpl != nullptr; }

    // Evaluates against Root, which is $. A compiled query may be evaluated by several threads
    // at once.
    EvalResult evaluate(const TJSONValue& root, const EvalOptions& options = {}) const noexcept;

    struct Impl;

private:
    std::unique_ptr<const Impl> FImpl;
};

// Text forms for showing results, in UTF-8: any text as a JSON string (escaped as RFC 8259
// wants: quote, backslash and control characters, a lone surrogate as \uXXXX), and a value as
// compact JSON text in pieces (writeJsonText below: strings so, numbers as their literal text).
void appendJsonString(std::string& out, std::u16string_view text);

// The compact JSON text of Value written in pieces, so that a large value is never held whole:
// Flush is handed Buffer each time it holds Chunk bytes or more, and once at the end, and
// empties it. Flush may throw to end the writing.
using TextFlush = std::function<void(std::string& buffer)>;
void writeJsonText(const TJSONValue& value, std::string& buffer, const TextFlush& flush,
                   std::size_t chunk = std::size_t{1} << 16);

} // namespace halvo::json

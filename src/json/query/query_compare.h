// Comparisons in filters (RFC 9535 section 2.3.5.2): equality, structural for arrays and
// objects, and the order of numbers and of strings. Each pair of values compared costs a visit
// of the evaluation's budget, which throws EvalFailure once spent.
#pragma once

#include "query_ast.h"
#include "query_visits.h"

#include "json_access.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace halvo::json::query {

inline const detail::ValueRep& repOf(const TJSONValue* v) {
    return detail::ValueAccess::rep(*v);
}

// A value in a filter: Nothing, a node of the document, a literal of the query, or a count.
struct Val {
    enum class Kind : std::uint8_t { Nothing, Node, Literal, Int };
    Kind kind = Kind::Nothing;
    const TJSONValue* node = nullptr;
    const Expr* literal = nullptr;
    std::int64_t n = 0;
};

// What comparisons look at: the kind of the value and its text (a number's literal, a string's
// characters), or the record of a container.
struct Comparable {
    TJSONKind kind = TJSONKind::Null;
    bool nothing = true;
    Text text;
    const detail::ValueRep* rep = nullptr;
    Unit digits[24];
};

void toComparable(const Val& v, Comparable& c);

class FilterComparison {
public:
    explicit FilterComparison(VisitBudget& visits) : FVisits(visits) {}

    bool compare(CompareOp op, const Val& x, const Val& y);

private:
    bool equal(const Comparable& a, const Comparable& b);
    static bool less(const Comparable& a, const Comparable& b);
    bool pairMembers(const detail::ValueRep& x, const detail::ValueRep& y);
    bool deepEqual(const detail::ValueRep& a, const detail::ValueRep& b);

    VisitBudget& FVisits;
    std::vector<std::pair<const detail::ValueRep*, const detail::ValueRep*>> FPairs;
};

} // namespace halvo::json::query

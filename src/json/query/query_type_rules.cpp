// The types of filter expressions (RFC 9535 section 2.4.3), checked as each expression is
// built: a test where a logical result is asked for, a value where one is compared, nodes or a
// value where a function's declaration asks for them.
#include "query_parse.h"

namespace halvo::json::query {

namespace {

bool returnsValue(Function f) {
    return f == Function::Length || f == Function::Count || f == Function::Value;
}

bool isLogicalType(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Or:
    case Expr::Kind::And:
    case Expr::Kind::Not:
    case Expr::Kind::Compare:
    case Expr::Kind::Query:
        return true;
    case Expr::Kind::Call:
        return !returnsValue(e.function) || e.parenthesized;
    case Expr::Kind::Literal:
        return e.parenthesized;
    }
    return false;
}

} // namespace

const char* functionName(Function f) {
    switch (f) {
    case Function::Length:
        return "length";
    case Function::Count:
        return "count";
    case Function::Match:
        return "match";
    case Function::Search:
        return "search";
    case Function::Value:
        return "value";
    }
    return "";
}

bool isValueType(const JsonQueryImpl& q, const Expr& e) {
    if (e.parenthesized)
        return false;
    switch (e.kind) {
    case Expr::Kind::Literal:
        return true;
    case Expr::Kind::Query:
        return q.paths[e.path].singular;
    case Expr::Kind::Call:
        return returnsValue(e.function);
    default:
        return false;
    }
}
bool isNodesType(const Expr& e) {
    return e.kind == Expr::Kind::Query && !e.parenthesized;
}

void requireLogical(const Expr& e) {
    if (isLogicalType(e))
        return;
    if (e.kind == Expr::Kind::Literal)
        fail(e.position, "a literal is not a test; compare it with something");
    fail(e.position, std::string(functionName(e.function)) +
                         "() gives a value, not a test; compare it with something");
}

void requireComparable(const JsonQueryImpl& q, const Expr& e) {
    if (isValueType(q, e))
        return;
    if (e.kind == Expr::Kind::Query)
        fail(e.position, "only a singular query can be compared");
    if (e.kind == Expr::Kind::Call)
        fail(e.position, std::string(functionName(e.function)) +
                             "() gives a logical result, which cannot be compared");
    fail(e.position, "a logical expression cannot be compared");
}

} // namespace halvo::json::query

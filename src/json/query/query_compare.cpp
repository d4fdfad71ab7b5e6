/*
 * Decides whether two filter values satisfy a comparison operator. Both operands are first reduced
 * to a Comparable, and the six operators are then built from just two relations, equality and
 * less-than. Containers take a structural comparison driven by FPairs, a stack of value pairs that
 * deepEqual empties and pairMembers helps to fill. That stack and the visit budget are the state
 * kept between steps, so one FilterComparison serves one comparison at a time.
 */
#include "query_compare.h"

#include "query_number.h"

#include <charconv>

namespace halvo::json::query {

using detail::ValueAccess;
using detail::ValueRep;

void toComparable(const Val& v, Comparable& c) {
    switch (v.kind) {
    case Val::Kind::Nothing:
        // Kind keeps its default, Null, so callers must test nothing before kind or an absent
        // value would pass for JSON null.
        c.nothing = true;
        return;
    case Val::Kind::Int: {
        c.nothing = false;
        c.kind = TJSONKind::Number;
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
        // cannot run out of room and its error code needs no test.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.n);
        std::size_t n = 0;
        // The digits are widened into the array inside c, which lives as long as c does, while buf
        // ends with this case.
        for (const char* p = buf; p != r.ptr; ++p)
            c.digits[n++] = static_cast<Unit>(*p);
        c.text = Text(c.digits, n);
        return;
    }
    case Val::Kind::Literal:
        c.nothing = false;
        switch (v.literal->literal) {
        case LiteralKind::String:
            c.kind = TJSONKind::String;
            break;
        case LiteralKind::Number:
            c.kind = TJSONKind::Number;
            break;
        case LiteralKind::True:
            c.kind = TJSONKind::True;
            break;
        case LiteralKind::False:
            c.kind = TJSONKind::False;
            break;
        case LiteralKind::Null:
            c.kind = TJSONKind::Null;
            break;
        }
        c.text = v.literal->text;
        return;
    case Val::Kind::Node: {
        c.nothing = false;
        const ValueRep& r = repOf(v.node);
        c.kind = r.kind;
        // Only a node can be an object or array, so rep is set whenever equal reaches its
        // container cases.
        c.rep = &r;
        if (r.kind == TJSONKind::String || r.kind == TJSONKind::Number)
            c.text = stringText(r);
        return;
    }
    }
}

bool FilterComparison::equal(const Comparable& a, const Comparable& b) {
    // Two absent values are equal; an absent value and JSON null are not.
    if (a.nothing || b.nothing)
        return a.nothing && b.nothing;
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case TJSONKind::Number:
        return compareNumbers(a.text, b.text) == 0;
    case TJSONKind::String:
        return a.text == b.text;
    case TJSONKind::Object:
    case TJSONKind::Array:
        return deepEqual(*a.rep, *b.rep);
    default:
        // True, false and null are kinds of their own, so equal kinds already mean equal values.
        return true;
    }
}

// False also means "has no order": mixed kinds, booleans, nulls and containers all end here, so a
// negated result does not mean greater or equal.
bool FilterComparison::less(const Comparable& a, const Comparable& b) {
    if (a.nothing || b.nothing || a.kind != b.kind)
        return false;
    if (a.kind == TJSONKind::Number)
        return compareNumbers(a.text, b.text) < 0;
    if (a.kind == TJSONKind::String)
        return compareCodePoints(a.text, b.text) < 0;
    return false;
}

bool FilterComparison::compare(CompareOp op, const Val& x, const Val& y) {
    Comparable a, b;
    toComparable(x, a);
    toComparable(y, b);
    switch (op) {
    case CompareOp::Eq:
        return equal(a, b);
    case CompareOp::Ne:
        return !equal(a, b);
    case CompareOp::Lt:
        return less(a, b);
    case CompareOp::Le:
        // Not written as !less(b, a), which would make 1 <= "a" true. This way true <= true holds
        // through equality alone.
        return less(a, b) || equal(a, b);
    case CompareOp::Gt:
        return less(b, a);
    case CompareOp::Ge:
        return less(b, a) || equal(a, b);
    }
    return false;
}

// Members of two objects of the same size are paired by name and, among members of the same
// name, by their order: the k-th "a" of one with the k-th "a" of the other. False when a
// member has no partner. Objects whose names come in the same order (nearly all) are paired
// in one pass.
bool FilterComparison::pairMembers(const ValueRep& x, const ValueRep& y) {
    // The caller has already found the counts equal, so an index below x.count is valid in y too.
    bool sameOrder = true;
    for (std::uint32_t i = 0; i < x.count && sameOrder; ++i)
        sameOrder =
            memberName(*ValueAccess::member(x, i)) == memberName(*ValueAccess::member(y, i));
    for (std::uint32_t i = 0; i < x.count; ++i) {
        const TJSONPair* m = ValueAccess::member(x, i);
        const TJSONPair* other = sameOrder ? ValueAccess::member(y, i) : nullptr;
        if (!sameOrder) {
            const Text name = memberName(*m);
            std::uint32_t occurrence = 0;
            for (std::uint32_t j = 0; j < i; ++j)
                if (memberName(*ValueAccess::member(x, j)) == name)
                    ++occurrence;
            for (std::uint32_t j = 0; j < y.count && !other; ++j) {
                // Out of order, each member of x may look through all of y, so every candidate is
                // charged to the budget.
                FVisits.tick();
                const TJSONPair* candidate = ValueAccess::member(y, j);
                // The count drops only on a name match. For the second "a" of x, occurrence is 1:
                // the first "a" in y lowers it to 0 and the second is taken.
                if (memberName(*candidate) == name && occurrence-- == 0)
                    other = candidate;
            }
            // Each member of x takes a different partner and the counts are equal, so no member of
            // y can be left over and one direction is enough.
            if (!other)
                return false;
        }
        FPairs.push_back(
            {&repOf(ValueAccess::pairValue(*m)), &repOf(ValueAccess::pairValue(*other))});
    }
    return true;
}

// Structural equality with a stack of pairs still to compare, so that deep values cost no
// call depth.
bool FilterComparison::deepEqual(const ValueRep& a, const ValueRep& b) {
    // An earlier comparison that ended in false or in an exception leaves its pairs behind.
    FPairs.clear();
    FPairs.push_back({&a, &b});
    while (!FPairs.empty()) {
        FVisits.tick();
        // Copied out before the pop, since the pushes below may overwrite or move the stack's
        // storage.
        const auto [x, y] = FPairs.back();
        FPairs.pop_back();
        if (x->kind != y->kind)
            return false;
        switch (x->kind) {
        case TJSONKind::Number:
            if (compareNumbers(stringText(*x), stringText(*y)) != 0)
                return false;
            break;
        case TJSONKind::String:
            if (stringText(*x) != stringText(*y))
                return false;
            break;
        case TJSONKind::Array:
            if (x->count != y->count)
                return false;
            // The last elements pushed are compared first: [1,2] against [1,3] fails on 2 and 3
            // after two visits, with the pair of 1s never looked at.
            for (std::uint32_t i = 0; i < x->count; ++i)
                FPairs.push_back(
                    {&repOf(ValueAccess::element(*x, i)), &repOf(ValueAccess::element(*y, i))});
            break;
        case TJSONKind::Object:
            if (x->count != y->count || !pairMembers(*x, *y))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace halvo::json::query

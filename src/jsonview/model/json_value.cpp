// Queries of the value model. Text forms and estimates walk the tree with an explicit stack,
// so that nesting depth is bounded by memory only, never by the call stack.
#include "halvo/json/json_value.h"

#include "json_access.h"
#include "json_arena.h"

#include <cassert>
#include <limits>
#include <vector>

using jsonview_detail::ValueAccess;
using jsonview_detail::ValueRep;

namespace {

std::int32_t saturate(std::int64_t n) noexcept {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n > kMax ? kMax : n);
}

// Estimates of the scalar kinds; containers are summed by the caller.
std::int64_t scalarEstimate(const ValueRep& r) noexcept {
    switch (r.kind) {
    case TJSONKind::String:
        return 6 * std::int64_t{r.count} + 2;
    case TJSONKind::Number:
        return r.count;
    case TJSONKind::True:
    case TJSONKind::Null:
        return 4;
    case TJSONKind::False:
        return 5;
    default:
        return 0;
    }
}

bool isContainer(const ValueRep& r) noexcept {
    return r.kind == TJSONKind::Object || r.kind == TJSONKind::Array;
}

struct SumFrame {
    const ValueRep* rep;
    std::uint32_t next;
    std::int64_t sum;
};

// Exact estimate of any value, in 64 bits: it cannot overflow for any tree that fits in memory.
std::int64_t exactEstimate(const ValueRep& root) {
    if (!isContainer(root))
        return scalarEstimate(root);
    std::vector<SumFrame> stack;
    stack.push_back({&root, 0, 1});
    std::int64_t finished = 0;
    while (true) {
        SumFrame& top = stack.back();
        if (top.next == top.rep->count) {
            finished = top.rep->count == 0 ? 2 : top.sum;
            stack.pop_back();
            if (stack.empty())
                return finished;
            SumFrame& parent = stack.back();
            // A member adds its name's estimate and 1 for the colon; every child adds 1.
            parent.sum += finished + 1;
            if (parent.rep->kind == TJSONKind::Object) {
                const TJSONPair* p = ValueAccess::member(*parent.rep, parent.next - 1);
                parent.sum += scalarEstimate(ValueAccess::rep(*ValueAccess::pairName(*p))) + 1;
            }
            continue;
        }
        const std::uint32_t i = top.next++;
        const ValueRep* child;
        std::int64_t extra = 1;
        if (top.rep->kind == TJSONKind::Object) {
            const TJSONPair* p = ValueAccess::member(*top.rep, i);
            child = &ValueAccess::rep(*ValueAccess::pairValue(*p));
            extra += scalarEstimate(ValueAccess::rep(*ValueAccess::pairName(*p))) + 1;
        } else {
            child = &ValueAccess::rep(*ValueAccess::element(*top.rep, i));
        }
        if (isContainer(*child)) {
            stack.push_back({child, 0, 1});
        } else {
            top.sum += scalarEstimate(*child) + extra;
        }
    }
}

void appendQuoted(std::u16string& out, std::u16string_view s) {
    out += u'"';
    out += s;
    out += u'"';
}

void appendScalar(std::u16string& out, const ValueRep& r) {
    switch (r.kind) {
    case TJSONKind::String:
        appendQuoted(out, ValueAccess::text(r));
        break;
    case TJSONKind::Number:
        out += ValueAccess::text(r);
        break;
    case TJSONKind::True:
        out += u"true";
        break;
    case TJSONKind::False:
        out += u"false";
        break;
    case TJSONKind::Null:
        out += u"null";
        break;
    default:
        break;
    }
}

struct TextFrame {
    const ValueRep* rep;
    std::uint32_t next;
};

void appendText(std::u16string& out, const ValueRep& root) {
    std::vector<TextFrame> stack;
    auto open = [&](const ValueRep& r) {
        if (!isContainer(r)) {
            appendScalar(out, r);
            return;
        }
        const bool object = r.kind == TJSONKind::Object;
        if (r.count == 0) {
            out += object ? u"{}" : u"[]";
            return;
        }
        out += object ? u'{' : u'[';
        stack.push_back({&r, 0});
    };
    open(root);
    while (!stack.empty()) {
        TextFrame& top = stack.back();
        const ValueRep& r = *top.rep;
        if (top.next == r.count) {
            out += r.kind == TJSONKind::Object ? u'}' : u']';
            stack.pop_back();
            continue;
        }
        const std::uint32_t i = top.next++;
        if (i > 0)
            out += u',';
        if (r.kind == TJSONKind::Object) {
            const TJSONPair* p = ValueAccess::member(r, i);
            appendQuoted(out, ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*p))));
            out += u':';
            open(ValueAccess::rep(*ValueAccess::pairValue(*p)));
        } else {
            open(ValueAccess::rep(*ValueAccess::element(r, i)));
        }
    }
}

} // namespace

std::u16string TJSONValue::ToString() const {
    std::u16string out;
    appendText(out, FRep);
    return out;
}

std::int32_t TJSONValue::EstimatedByteSize() const noexcept {
    try {
        return saturate(exactEstimate(FRep));
    } catch (const std::bad_alloc&) {
        // The walk's own stack could not grow: report the largest estimate rather than fail.
        return std::numeric_limits<std::int32_t>::max();
    }
}

const TJSONObject* TJSONValue::asObject() const noexcept {
    return FRep.kind == TJSONKind::Object ? static_cast<const TJSONObject*>(this) : nullptr;
}
TJSONObject* TJSONValue::asObject() noexcept {
    return FRep.kind == TJSONKind::Object ? static_cast<TJSONObject*>(this) : nullptr;
}
const TJSONArray* TJSONValue::asArray() const noexcept {
    return FRep.kind == TJSONKind::Array ? static_cast<const TJSONArray*>(this) : nullptr;
}
TJSONArray* TJSONValue::asArray() noexcept {
    return FRep.kind == TJSONKind::Array ? static_cast<TJSONArray*>(this) : nullptr;
}
const TJSONString* TJSONValue::asString() const noexcept {
    return FRep.kind == TJSONKind::String || FRep.kind == TJSONKind::Number
               ? static_cast<const TJSONString*>(this)
               : nullptr;
}
TJSONString* TJSONValue::asString() noexcept {
    return FRep.kind == TJSONKind::String || FRep.kind == TJSONKind::Number
               ? static_cast<TJSONString*>(this)
               : nullptr;
}
const TJSONNumber* TJSONValue::asNumber() const noexcept {
    return FRep.kind == TJSONKind::Number ? static_cast<const TJSONNumber*>(this) : nullptr;
}
TJSONNumber* TJSONValue::asNumber() noexcept {
    return FRep.kind == TJSONKind::Number ? static_cast<TJSONNumber*>(this) : nullptr;
}

void TJSONValue::operator delete(TJSONValue* p, std::destroying_delete_t) noexcept {
    if (!p)
        return;
    assert((p->FRep.flags & jsonview_detail::kFlagRoot) && "only a root value may be deleted");
    if (p->FRep.flags & jsonview_detail::kFlagRoot)
        jsonview_detail::JsonArena::Destroy(jsonview_detail::JsonArena::fromRoot(p));
}

const TJSONString* TJSONPair::JsonString() const noexcept {
    return ValueAccess::pairName(*this);
}
TJSONString* TJSONPair::JsonString() noexcept {
    return const_cast<TJSONString*>(ValueAccess::pairName(*this));
}
const TJSONValue* TJSONPair::JsonValue() const noexcept {
    return ValueAccess::pairValue(*this);
}
TJSONValue* TJSONPair::JsonValue() noexcept {
    return const_cast<TJSONValue*>(ValueAccess::pairValue(*this));
}

std::u16string TJSONPair::ToString() const {
    std::u16string out;
    appendQuoted(out, JsonString()->value());
    out += u':';
    appendText(out, ValueAccess::rep(*JsonValue()));
    return out;
}

std::int32_t TJSONPair::EstimatedByteSize() const noexcept {
    const std::int64_t name = scalarEstimate(ValueAccess::rep(*JsonString()));
    std::int64_t value;
    try {
        value = exactEstimate(ValueAccess::rep(*JsonValue()));
    } catch (const std::bad_alloc&) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return saturate(name + value + 1);
}

const TJSONValue* TJSONArray::Get(int I) const noexcept {
    if (I < 0 || static_cast<std::uint32_t>(I) >= FRep.count)
        return nullptr;
    return ValueAccess::element(FRep, static_cast<std::uint32_t>(I));
}
TJSONValue* TJSONArray::Get(int I) noexcept {
    return const_cast<TJSONValue*>(static_cast<const TJSONArray*>(this)->Get(I));
}

const TJSONPair* TJSONObject::Get(int I) const noexcept {
    if (I < 0 || static_cast<std::uint32_t>(I) >= FRep.count)
        return nullptr;
    return ValueAccess::member(FRep, static_cast<std::uint32_t>(I));
}
TJSONPair* TJSONObject::Get(int I) noexcept {
    return const_cast<TJSONPair*>(static_cast<const TJSONObject*>(this)->Get(I));
}

const TJSONValue* TJSONObject::getValue(std::u16string_view Name) const noexcept {
    for (std::uint32_t i = 0; i < FRep.count; ++i) {
        const TJSONPair* p = ValueAccess::member(FRep, i);
        if (p->JsonString()->value() == Name)
            return p->JsonValue();
    }
    return nullptr;
}

// Queries of the value model. Text forms and estimates take the shared walk (json_walk.h),
// so that nesting depth is bounded by memory only, never by the call stack.
#include "halvo/json/json_value.h"

#include "json_access.h"
#include "json_arena.h"
#include "json_walk.h"

#include <cassert>
#include <limits>

using halvo::json::TJSONKind;

using halvo::json::detail::ContainerEstimate;
using halvo::json::detail::Place;
using halvo::json::detail::ValueAccess;
using halvo::json::detail::ValueRep;

namespace {

// Caps only the top, as the estimates passed in are never negative: a lone string of 400000000
// units counts 6 * 400000000 + 2 = 2400000002 and comes back as 2147483647.
std::int32_t saturate(std::int64_t n) noexcept {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n > kMax ? kMax : n);
}

// Sums the estimate of the value a walk starts from; started at a member, it counts the
// member's name and colon too.
class SizeEstimator {
public:
    struct Frame {
        // Running sum of one open container; the walk keeps it on its stack and passes it to each
        // child as parent.
        ContainerEstimate sum;
    };

    // Returns true every time, so no scalar ends the walk early and the sum takes in the whole
    // tree.
    bool scalar(const ValueRep& value, const Place& at, Frame* parent) {
        add(halvo::json::detail::placedEstimate(halvo::json::detail::scalarEstimate(value), at),
            parent);
        return true;
    }
    Frame open(const ValueRep&, const Place&, Frame*) { return {}; }
    // Runs after the children have added to self, so the total is complete and can go one level
    // up. For {"a":[1,22]} the array gives 1 + (1 + 1) + (2 + 1) = 6, the member 6 + 8 + 1 = 15
    // with its name and colon, the object 1 + 15 + 1 = 17.
    void close(const ValueRep& container, const Place& at, Frame& self, Frame* parent) {
        add(halvo::json::detail::placedEstimate(self.sum.total(container), at), parent);
    }

    std::int64_t result() const { return FResult; }

private:
    // A null parent marks the value the walk started from. It is reported once and last, so
    // FResult is assigned, not summed.
    void add(std::int64_t estimate, Frame* parent) {
        if (parent)
            parent->sum.AddChild(estimate);
        else
            FResult = estimate;
    }

    std::int64_t FResult = 0;
};

// Being noexcept, it must catch the allocation failure itself: let out, the exception would end
// the program.
std::int32_t estimateAt(const ValueRep& value, const Place& at) noexcept {
    try {
        SizeEstimator estimator;
        halvo::json::detail::walkValue(value, at, estimator);
        return saturate(estimator.result());
    } catch (const std::bad_alloc&) {
        // The walk's own stack could not grow: report the largest estimate rather than fail.
        return std::numeric_limits<std::int32_t>::max();
    }
}

// Strings go out between quotes with nothing escaped, so a string that holds a quote gives text
// that need not parse as JSON again; jsonValueText is the form that escapes.
std::u16string textAt(const ValueRep& value, const Place& at) {
    return halvo::json::detail::compactText(value, at, halvo::json::detail::PutQuotedAsIs{});
}

} // namespace

std::u16string TJSONValue::ToString() const {
    return textAt(FRep, halvo::json::detail::kRootPlace);
}

std::int32_t TJSONValue::EstimatedByteSize() const noexcept {
    return estimateAt(FRep, halvo::json::detail::kRootPlace);
}

// The downcasts here and below rest on the kind alone, so a record's kind must agree with the
// class it was built as.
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
// Numbers are accepted as well as strings, so a non-null result does not prove a string; asNumber
// tells the two apart.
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

// As a destroying delete it runs in place of the destructor, and everything is left to the arena
// found from the root.
void TJSONValue::operator delete(TJSONValue* p, std::destroying_delete_t) noexcept {
    if (!p)
        return;
    assert((p->FRep.flags & halvo::json::detail::kFlagRoot) && "only a root value may be deleted");
    // Tested again because the assert vanishes under NDEBUG; a value without the root flag is then
    // left untouched.
    if (p->FRep.flags & halvo::json::detail::kFlagRoot)
        halvo::json::detail::JsonArena::Destroy(halvo::json::detail::JsonArena::fromRoot(p));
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

// Index 0 keeps the walk from writing a leading comma, whatever the pair's position in its object:
// a second member gives "b":1, not ,"b":1.
std::u16string TJSONPair::ToString() const {
    return textAt(ValueAccess::rep(*JsonValue()), halvo::json::detail::memberPlace(*this, 0));
}

// The member place adds name and colon to the value's estimate: "b":1 counts 1 + 8 + 1 = 10.
std::int32_t TJSONPair::EstimatedByteSize() const noexcept {
    return estimateAt(ValueAccess::rep(*JsonValue()), halvo::json::detail::memberPlace(*this, 0));
}

const TJSONValue* TJSONArray::Get(int i) const noexcept {
    // Negative indexes are turned away before the cast, which would make a huge unsigned number of
    // them.
    if (i < 0 || static_cast<std::uint32_t>(i) >= FRep.count)
        return nullptr;
    return ValueAccess::element(FRep, static_cast<std::uint32_t>(i));
}
TJSONValue* TJSONArray::Get(int i) noexcept {
    return const_cast<TJSONValue*>(static_cast<const TJSONArray*>(this)->Get(i));
}

const TJSONPair* TJSONObject::Get(int i) const noexcept {
    if (i < 0 || static_cast<std::uint32_t>(i) >= FRep.count)
        return nullptr;
    return ValueAccess::member(FRep, static_cast<std::uint32_t>(i));
}
TJSONPair* TJSONObject::Get(int i) noexcept {
    return const_cast<TJSONPair*>(static_cast<const TJSONObject*>(this)->Get(i));
}

// Linear search by exact comparison of units. The first of several equal names wins, so
// {"a":1,"a":2} gives 1 for "a". A null pointer means no such member; a member holding JSON null
// gives a pointer to that value.
const TJSONValue* TJSONObject::getValue(std::u16string_view name) const noexcept {
    for (std::uint32_t i = 0; i < FRep.count; ++i) {
        const TJSONPair* p = ValueAccess::member(FRep, i);
        if (p->JsonString()->value() == name)
            return p->JsonValue();
    }
    return nullptr;
}

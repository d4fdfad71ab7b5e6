// Internal access to the records behind the value classes, shared by the parse and the
// queries. Records are created by copying ValueRep bytes into arena storage; these helpers
// give typed pointers to the objects that live there.
#pragma once

#include "halvo/json/json_value.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace halvo::json::detail {

inline constexpr std::uint8_t kFlagRoot = 1;

class ValueAccess {
public:
    static const ValueRep& rep(const TJSONValue& v) noexcept { return v.FRep; }

    static TJSONValue* valueAt(void* record) noexcept {
        return std::launder(reinterpret_cast<TJSONValue*>(record));
    }
    static const TJSONValue* valueAt(const void* record) noexcept {
        return std::launder(reinterpret_cast<const TJSONValue*>(record));
    }
    static TJSONPair* pairAt(void* record) noexcept {
        return std::launder(reinterpret_cast<TJSONPair*>(record));
    }
    static const TJSONPair* pairAt(const void* record) noexcept {
        return std::launder(reinterpret_cast<const TJSONPair*>(record));
    }

    // Element I of an array record.
    static const TJSONValue* element(const ValueRep& array, std::uint32_t i) noexcept {
        return valueAt(static_cast<const std::byte*>(array.data) + i * kValueRecordSize);
    }
    // Member I of an object record.
    static const TJSONPair* member(const ValueRep& object, std::uint32_t i) noexcept {
        return pairAt(static_cast<const std::byte*>(object.data) + i * sizeof(TJSONPair));
    }
    static const TJSONValue* pairValue(const TJSONPair& p) noexcept { return valueAt(p.FValue); }
    static const TJSONString* pairName(const TJSONPair& p) noexcept {
        return std::launder(reinterpret_cast<const TJSONString*>(p.FName));
    }
    // A member's value record opens its pair, and a value's record is the value: one pointer to
    // a record names the value, and for a member the pair too (the tree index keeps one a row).
    static const TJSONPair* pairOfValueRecord(const ValueRep* value) noexcept {
        static_assert(offsetof(TJSONPair, FValue) == 0);
        return pairAt(value);
    }
    static const ValueRep* recordOf(const TJSONValue& v) noexcept {
        static_assert(offsetof(TJSONValue, FRep) == 0);
        return &v.FRep;
    }
    static std::u16string_view text(const ValueRep& r) noexcept { return textOf(r); }
};

} // namespace halvo::json::detail

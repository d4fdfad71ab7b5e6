// Internal access to the records behind the value classes, shared by the parse and the
// queries. Records are created by copying ValueRep bytes into arena storage; these helpers
// give typed pointers to the objects that live there.
#pragma once

#include "halvo/json/json_value.h"

#include <cstring>
#include <new>

namespace jsonview_detail {

inline constexpr std::uint8_t kFlagRoot = 1;

class ValueAccess {
public:
    static const ValueRep& rep(const TJSONValue& V) noexcept { return V.FRep; }

    static TJSONValue* valueAt(void* Record) noexcept {
        return std::launder(reinterpret_cast<TJSONValue*>(Record));
    }
    static const TJSONValue* valueAt(const void* Record) noexcept {
        return std::launder(reinterpret_cast<const TJSONValue*>(Record));
    }
    static TJSONPair* pairAt(void* Record) noexcept {
        return std::launder(reinterpret_cast<TJSONPair*>(Record));
    }
    static const TJSONPair* pairAt(const void* Record) noexcept {
        return std::launder(reinterpret_cast<const TJSONPair*>(Record));
    }

    // Element I of an array record.
    static const TJSONValue* element(const ValueRep& Array, std::uint32_t I) noexcept {
        return valueAt(static_cast<const std::byte*>(Array.data) + I * kValueRecordSize);
    }
    // Member I of an object record.
    static const TJSONPair* member(const ValueRep& Object, std::uint32_t I) noexcept {
        return pairAt(static_cast<const std::byte*>(Object.data) + I * sizeof(TJSONPair));
    }
    static const TJSONValue* pairValue(const TJSONPair& P) noexcept { return valueAt(P.FValue); }
    static const TJSONString* pairName(const TJSONPair& P) noexcept {
        return std::launder(reinterpret_cast<const TJSONString*>(P.FName));
    }
    static std::u16string_view text(const ValueRep& R) noexcept {
        return {static_cast<const char16_t*>(R.data), R.count};
    }
};

} // namespace jsonview_detail

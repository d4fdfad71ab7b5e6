// Internal: the document's whitespace removal fused with the UTF-8 encoding that follows it,
// so that a large text is walked once and no stripped UTF-16 copy is made.
//
// Error contract: throws std::bad_alloc when memory runs out.
#pragma once

#include "halvo/json/json_large_alloc.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace jsonview_detail {

class Utf8Bytes {
public:
    explicit Utf8Bytes(std::size_t Capacity)
        : FData(static_cast<std::uint8_t*>(allocateLarge(Capacity))), FCapacity(Capacity) {}
    ~Utf8Bytes() { freeLarge(FData, FCapacity); }
    Utf8Bytes(Utf8Bytes&& Other) noexcept
        : FData(Other.FData), FCapacity(Other.FCapacity), FSize(Other.FSize) {
        Other.FData = nullptr;
        Other.FCapacity = 0;
        Other.FSize = 0;
    }
    Utf8Bytes(const Utf8Bytes&) = delete;
    Utf8Bytes& operator=(const Utf8Bytes&) = delete;
    Utf8Bytes& operator=(Utf8Bytes&&) = delete;

    const std::uint8_t* Data() const { return FData; }
    std::uint8_t* Data() { return FData; }
    std::size_t Size() const { return FSize; }
    void setSize(std::size_t Size) { FSize = Size; }

private:
    std::uint8_t* FData;
    std::size_t FCapacity;
    std::size_t FSize = 0;
};

// The same bytes as TJSONDocument::StripNonJson(S) encoded as UTF-8, lone surrogates of the
// stripped text becoming U+FFFD. Kept, when given, receives the number of UTF-16 units kept.
Utf8Bytes stripNonJsonToUtf8(const QString& S, qsizetype* Kept = nullptr);

} // namespace jsonview_detail

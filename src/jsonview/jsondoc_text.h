// Internal: the document's whitespace removal fused with the UTF-8 encoding that follows it,
// so that a large text is walked once and no stripped UTF-16 copy is made.
//
// Error contract: throws std::bad_alloc when memory runs out.
#pragma once

#include "halvo/memory/large_memory.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace halvo::jsonview::detail {

class Utf8Bytes {
public:
    explicit Utf8Bytes(std::size_t capacity)
        : FData(static_cast<std::uint8_t*>(allocateLarge(capacity))), FCapacity(capacity) {}
    ~Utf8Bytes() { freeLarge(FData, FCapacity); }
    Utf8Bytes(Utf8Bytes&& other) noexcept
        : FData(other.FData), FCapacity(other.FCapacity), FSize(other.FSize) {
        other.FData = nullptr;
        other.FCapacity = 0;
        other.FSize = 0;
    }
    Utf8Bytes(const Utf8Bytes&) = delete;
    Utf8Bytes& operator=(const Utf8Bytes&) = delete;
    Utf8Bytes& operator=(Utf8Bytes&&) = delete;

    const std::uint8_t* Data() const { return FData; }
    std::uint8_t* Data() { return FData; }
    std::size_t Size() const { return FSize; }
    void setSize(std::size_t size) { FSize = size; }

private:
    std::uint8_t* FData;
    std::size_t FCapacity;
    std::size_t FSize = 0;
};

// The same bytes as TJSONDocument::StripNonJson(S) encoded as UTF-8, lone surrogates of the
// stripped text becoming U+FFFD. Kept, when given, receives the number of UTF-16 units kept.
Utf8Bytes stripNonJsonToUtf8(const QString& s, qsizetype* kept = nullptr);

} // namespace halvo::jsonview::detail

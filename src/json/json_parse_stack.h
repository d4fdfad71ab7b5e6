// The parse's storage while it runs: the arena it fills and the records of the open containers'
// children (see RecordStack). Private to the parse.
#pragma once

#include "halvo/memory/large_memory.h"
#include "json_arena.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace halvo::json::detail::parse {
namespace {

// The most members or elements of a container, and units of a string.
inline constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

struct ArenaDeleter {
    void operator()(JsonArena* a) const noexcept { JsonArena::Destroy(a); }
};
using ArenaPtr = std::unique_ptr<JsonArena, ArenaDeleter>;

struct Frame {
    std::size_t base; // first record of this container on the value stack
    bool object;
};

// The records of the open containers' children. A text of S bytes can hold at most S / 2 + 2
// of them at once (a value and its comma take two bytes, a name and its colon three), so the
// stack takes room for that many at the start: pages are only used once written, and the
// stack never has to grow, which would copy all it holds into a buffer twice its size while
// the old one is still there (three times what it holds, for a moment). Where that room is not
// to be had it grows as usual. When the root container closes holding most of what the stack
// ever held (a long array of numbers, say), its records stay where they are and the arena
// takes the buffer, instead of a second copy of them beside the first.
class RecordStack {
public:
    RecordStack() = default;
    RecordStack(const RecordStack&) = delete;
    RecordStack& operator=(const RecordStack&) = delete;
    ~RecordStack() {
        halvo::freeLarge(FData, FCapacity * kValueRecordSize, halvo::kParseLargeFromBytes);
    }

    void reserveForText(std::size_t textBytes) {
        try {
            grow(textBytes / 2 + 2);
        } catch (const std::bad_alloc&) {
            grow(64); // room for the bound is not to be had: grow as the text needs
        }
    }

    std::size_t size() const { return FSize; }
    ValueRep* data() { return FData; }
    ValueRep& operator[](std::size_t i) { return FData[i]; }
    void push(const ValueRep& r) {
        if (FSize == FCapacity)
            grow(FCapacity * 2);
        FData[FSize++] = r;
        if (FSize > FMostHeld)
            FMostHeld = FSize;
    }
    void shrinkTo(std::size_t size) { FSize = size; }

    // Whether the records from 0 to size() are most of what the buffer's written pages hold.
    bool holdsMostOfItsPages() const { return FSize * 4 >= FMostHeld * 3; }
    // Hands the buffer to the arena, which frees it; the stack is empty afterwards.
    void handTo(JsonArena& arena) {
        arena.adopt(FData, FCapacity * kValueRecordSize);
        FData = nullptr;
        FCapacity = 0;
        FSize = 0;
        FMostHeld = 0;
    }

private:
    void grow(std::size_t capacity) {
        if (capacity <= FCapacity)
            return;
        if (capacity > std::numeric_limits<std::size_t>::max() / kValueRecordSize)
            throw std::bad_alloc();
        auto* data = static_cast<ValueRep*>(
            halvo::allocateLarge(capacity * kValueRecordSize, halvo::kParseLargeFromBytes));
        if (FSize != 0)
            std::memcpy(data, FData, FSize * kValueRecordSize);
        halvo::freeLarge(FData, FCapacity * kValueRecordSize, halvo::kParseLargeFromBytes);
        FData = data;
        FCapacity = capacity;
    }

    ValueRep* FData = nullptr;
    std::size_t FCapacity = 0;
    std::size_t FSize = 0;
    std::size_t FMostHeld = 0;
};

} // namespace
} // namespace halvo::json::detail::parse

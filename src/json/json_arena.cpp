// The arena keeps its own header and the root record at the front of its first block; later
// blocks are chained through a small header and freed together.
#include "json_arena.h"

#include "halvo/memory/large_memory.h"

#include <algorithm>
#include <new>

namespace halvo::json::detail {

struct JsonArena::Block {
    Block* next;
    std::size_t bytes; // the whole block, header included
};

// A buffer made elsewhere (the parse's stack of records) that the arena frees.
struct JsonArena::Adopted {
    Adopted* next;
    void* data;
    std::size_t bytes;
};

namespace {
constexpr std::size_t kAlign = 16;
constexpr std::size_t roundUp(std::size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}
constexpr std::size_t kRootRecordBytes = 16;
// Blocks past the first grow geometrically so that a large tree needs few of them, but a
// single block never reserves more than this much beyond what is asked for.
constexpr std::size_t kMinBlockBytes = 4096;
constexpr std::size_t kMaxGrowthBytes = std::size_t{64} << 20;

} // namespace

JsonArena* JsonArena::Create(std::size_t firstBlockBytes) {
    const std::size_t head = roundUp(sizeof(JsonArena)) + kRootRecordBytes;
    if (firstBlockBytes > (std::size_t{1} << 60))
        throw std::bad_alloc();
    const std::size_t total = head + roundUp(firstBlockBytes);
    auto* raw = static_cast<std::byte*>(allocateLarge(total, kParseLargeFromBytes));
    auto* arena = new (raw) JsonArena();
    arena->FFirstBlockBytes = total;
    arena->FCur = raw + head;
    arena->FEnd = raw + total;
    arena->FNextBlockBytes = std::max(kMinBlockBytes, firstBlockBytes);
    return arena;
}

void JsonArena::Destroy(JsonArena* arena) noexcept {
    if (!arena)
        return;
    for (Block* b = arena->FExtraBlocks; b;) {
        Block* next = b->next;
        freeLarge(b, b->bytes, kParseLargeFromBytes);
        b = next;
    }
    for (Adopted* a = arena->FAdopted; a;) {
        Adopted* next = a->next;
        freeLarge(a->data, a->bytes, kParseLargeFromBytes);
        delete a;
        a = next;
    }
    const std::size_t first = arena->FFirstBlockBytes;
    arena->~JsonArena();
    freeLarge(arena, first, kParseLargeFromBytes);
}

JsonArena* JsonArena::fromRoot(void* root) noexcept {
    return reinterpret_cast<JsonArena*>(static_cast<std::byte*>(root) - roundUp(sizeof(JsonArena)));
}

void* JsonArena::rootRecord() noexcept {
    return reinterpret_cast<std::byte*>(this) + roundUp(sizeof(JsonArena));
}

void JsonArena::adopt(void* data, std::size_t bytes) {
    FAdopted = new Adopted{FAdopted, data, bytes};
}

void* JsonArena::allocateSlow(std::size_t bytes) {
    if (bytes > (std::size_t{1} << 60))
        throw std::bad_alloc();
    std::size_t payload = std::max(bytes, FNextBlockBytes);
    const std::size_t total = roundUp(sizeof(Block)) + payload;
    auto* raw = static_cast<std::byte*>(allocateLarge(total, kParseLargeFromBytes));
    auto* block = new (raw) Block{FExtraBlocks, total};
    FExtraBlocks = block;
    FNextBlockBytes = std::min(FNextBlockBytes * 2, kMaxGrowthBytes);
    std::byte* start = raw + roundUp(sizeof(Block));
    // A request larger than the growth step gets a block of its own and leaves the current
    // block's free space for later small requests.
    if (payload > bytes) {
        FCur = start + bytes;
        FEnd = start + payload;
    }
    return start;
}

} // namespace halvo::json::detail

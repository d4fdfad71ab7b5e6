// JsonArena: the bump allocator that holds one parsed tree. It is created inside its own first
// block, right before the root value's record, so that the root finds it by address.
//
// Error contract: Create and Allocate throw std::bad_alloc when memory runs out.
#pragma once

#include <cstddef>

namespace halvo::json::detail {

class JsonArena {
public:
    // An arena whose first block holds at least firstBlockBytes of free space.
    static JsonArena* Create(std::size_t firstBlockBytes);
    static void Destroy(JsonArena* arena) noexcept;
    // The arena that holds the root record at root.
    static JsonArena* fromRoot(void* root) noexcept;

    // The 16-byte record reserved for the root value.
    void* rootRecord() noexcept;
    // Room for bytes, rounded up to a multiple of 8.
    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(FEnd - FCur) < bytes)
            return allocateSlow(bytes);
        void* p = FCur;
        FCur += bytes;
        return p;
    }

    // Takes Data, a buffer of Bytes from allocateLarge(Bytes, kParseLargeFromBytes), and frees
    // it with the arena. On std::bad_alloc the caller still owns it.
    void adopt(void* data, std::size_t bytes);

    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;

private:
    struct Block;
    struct Adopted;
    JsonArena() = default;
    ~JsonArena() = default;
    void* allocateSlow(std::size_t bytes);

    std::byte* FCur = nullptr;
    std::byte* FEnd = nullptr;
    Block* FExtraBlocks = nullptr;
    Adopted* FAdopted = nullptr;
    std::size_t FNextBlockBytes = 0;
    std::size_t FFirstBlockBytes = 0;
};

} // namespace halvo::json::detail

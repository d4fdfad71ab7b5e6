// TCellTextStore: the text of the grid's cells, kept as UTF-16 in a few large chunks instead of
// one heap block per cell. A cell holds only a TCellText, the place and length of its text.
//
// Text is appended, never changed in place: a cell that gets new text gets a new TCellText, and
// the owner releases the old one. Released text stays until the owner compacts (copies the live
// texts into a new store), which it does when released text outweighs live text.
//
// Short texts appended through a pool (the grid uses one per column) are shared: an equal text
// appended through the same pool again gets the TCellText of the first, so a column of a few
// titles repeated over many rows holds each title once. A pool keeps at most a few thousand
// texts and never forgets one until the store is cleared, so that the text it shares can never be
// taken from a cell that still shows it; once full, it shares the texts it has and stores new
// ones unshared, as append without a pool does, and when few texts are found in it any more it
// is no longer looked in. Shared texts stay until the store is cleared or
// compacted (which shares afresh), since the store does not count the cells per text; what they
// can waste is bounded by the pools' caps.
//
// Error contract: append throws std::bad_alloc when memory runs out or the store's address space
// (4096 chunks, at least 8 GB of text) is used up; nothing else throws.
#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvo::widgets {

struct TCellText {
    std::uint32_t where = 0;  // chunk index and offset in the chunk
    std::uint32_t length = 0; // UTF-16 units; 0 is the empty text, which takes no store
};

class TCellTextStore {
public:
    TCellTextStore() = default;
    TCellTextStore(const TCellTextStore&) = delete;
    TCellTextStore& operator=(const TCellTextStore&) = delete;
    TCellTextStore(TCellTextStore&& other) noexcept;
    TCellTextStore& operator=(TCellTextStore&& other) noexcept;
    ~TCellTextStore();

    TCellText append(QStringView text);
    // The same text, shared with the equal text that the same pool (any small number the caller
    // picks) holds, if any. Every TCellText returned is released once, shared or not.
    TCellText append(QStringView text, std::size_t pool);
    QStringView view(TCellText text) const noexcept;
    void release(TCellText text) noexcept {
        if (text.length == 0)
            return;
        if (FChunks[text.where >> kOffsetBits].shared)
            --FSharedCells;
        else
            FReleased += text.length;
    }

    // Units of unshared text that cells still hold.
    std::size_t liveUnits() const noexcept { return FAppended - FReleased; }
    // True when no cell holds a text of this store, shared or not: clearing it then voids nothing.
    bool unused() const noexcept { return liveUnits() == 0 && FSharedCells == 0; }
    // True when a compaction pays: more released than live text, and more than a small chunk.
    bool wasteful() const noexcept;
    // Drops every text at once; every TCellText handed out before is void.
    void clear() noexcept;
    // Bytes that the store holds: its chunks, whether used or not, and its pools.
    std::size_t memoryBytes() const noexcept;

private:
    static constexpr unsigned kOffsetBits = 20;

    struct Chunk {
        char16_t* data;
        std::size_t capacity; // in UTF-16 units
        bool shared;          // holds pooled texts only
    };
    // Where the next text of one kind (unshared or shared) goes; the kinds never share a chunk,
    // so that release can tell them apart by the chunk alone.
    struct Cursor {
        std::size_t current = 0; // the chunk that texts are appended to, when hasCurrent
        bool hasCurrent = false;
        std::size_t fill = 0; // units used in the current chunk
        std::size_t nextCapacity = 0;
    };
    struct PoolSlot {
        TCellText text; // length 0: a free slot
        std::uint32_t hash = 0;
    };
    // Open addressing over a power-of-two number of slots, at most half of them used.
    struct Pool {
        std::vector<PoolSlot> slots;
        std::size_t count = 0;
        std::uint32_t tried = 0; // look-ups since the pool was full or last judged
        std::uint32_t found = 0; // of those, the ones that found their text
        bool retired = false;    // no longer looked in: it shares nothing new
    };

    char16_t* reserve(std::size_t units, std::uint32_t& where, Cursor& cursor, bool shared);
    std::size_t addChunk(std::size_t capacity, bool shared);
    static void growPool(Pool& pool);

    std::vector<Chunk> FChunks;
    Cursor FPlain;
    Cursor FPooled;
    std::vector<Pool> FPools;
    std::size_t FAppended = 0;    // unshared units appended since the last clear
    std::size_t FReleased = 0;    // of those, units released
    std::size_t FSharedCells = 0; // TCellTexts handed out for shared texts and not yet released
};

} // namespace halvo::widgets

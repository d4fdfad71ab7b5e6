// TCellTextStore: the text of the grid's cells, kept as UTF-16 in a few large chunks instead of
// one heap block per cell. A cell holds only a TCellText, the place and length of its text.
//
// Text is appended, never changed in place: a cell that gets new text gets a new TCellText, and
// the owner releases the old one. Released text stays until the owner compacts (copies the live
// texts into a new store), which it does when released text outweighs live text.
//
// Error contract: append throws std::bad_alloc when memory runs out or the store's address space
// (4096 chunks, at least 8 GB of text) is used up; nothing else throws.
#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

struct TCellText {
    std::uint32_t Where = 0;  // chunk index and offset in the chunk
    std::uint32_t Length = 0; // UTF-16 units; 0 is the empty text, which takes no store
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
    QStringView view(TCellText text) const noexcept;
    void release(TCellText text) noexcept { FReleased += text.Length; }

    std::size_t liveUnits() const noexcept { return FAppended - FReleased; }
    // True when a compaction pays: more released than live text, and more than a small chunk.
    bool wasteful() const noexcept;
    // Drops every text at once; every TCellText handed out before is void.
    void clear() noexcept;

private:
    struct Chunk {
        char16_t* Data;
        std::size_t Capacity; // in UTF-16 units
    };
    char16_t* reserve(std::size_t units, std::uint32_t& where);
    std::size_t addChunk(std::size_t capacity);

    std::vector<Chunk> FChunks;
    std::size_t FCurrent = 0; // the chunk that ordinary texts are appended to, when FHasCurrent
    bool FHasCurrent = false;
    std::size_t FFill = 0; // units used in the current chunk
    std::size_t FNextCapacity = 0;
    std::size_t FAppended = 0; // units appended since the last clear
    std::size_t FReleased = 0; // of those, units released
};

#include "cell_text_store.h"

#include "halvo/memory/large_memory.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace halvo::widgets {

namespace {

constexpr unsigned kOffsetBits = 20;
constexpr std::size_t kMaxChunkUnits = std::size_t{1} << kOffsetBits; // 2 MB: one huge page
constexpr std::size_t kMaxChunks = std::size_t{1} << (32 - kOffsetBits);
constexpr std::size_t kFirstChunkUnits = 2048;
// Chunks grow from 4 KB by doubling; a chunk that would reach a megabyte goes to the full size
// at once, since a mapped chunk takes whole huge pages anyway.
constexpr std::size_t kLastSmallChunkUnits = std::size_t{1} << 18;

// Titles, times and short prices repeat; longer texts seldom do, and comparing them would cost
// more than storing them.
constexpr qsizetype kMaxPooledUnits = 64;
// At most 4096 texts of at most 64 units per pool: 512 KB that a pool can hold beyond what its
// cells still show, and 96 KB of slots, whatever the number of rows.
constexpr std::size_t kMaxPoolTexts = 4096;
constexpr std::size_t kFirstPoolSlots = 64;
// Look-ups in a full pool after which it is judged by how many found their text.
constexpr std::uint32_t kPoolTrial = 4096;

} // namespace

TCellTextStore::TCellTextStore(TCellTextStore&& other) noexcept
    : FChunks(std::move(other.FChunks)), FPlain(other.FPlain), FPooled(other.FPooled),
      FPools(std::move(other.FPools)), FAppended(other.FAppended), FReleased(other.FReleased),
      FSharedCells(other.FSharedCells) {
    other.FChunks.clear();
    other.clear();
}

TCellTextStore& TCellTextStore::operator=(TCellTextStore&& other) noexcept {
    if (this != &other) {
        clear();
        std::swap(FChunks, other.FChunks);
        std::swap(FPools, other.FPools);
        FPlain = other.FPlain;
        FPooled = other.FPooled;
        FAppended = other.FAppended;
        FReleased = other.FReleased;
        FSharedCells = other.FSharedCells;
        other.clear();
    }
    return *this;
}

TCellTextStore::~TCellTextStore() {
    clear();
}

void TCellTextStore::clear() noexcept {
    for (const Chunk& chunk : FChunks)
        halvo::freeLarge(chunk.data, chunk.capacity * sizeof(char16_t));
    // Swapped out, not cleared, so that an empty store holds nothing at all.
    std::vector<Chunk>().swap(FChunks);
    FPlain = {};
    FPooled = {};
    // The pools' texts went with the chunks.
    std::vector<Pool>().swap(FPools);
    FAppended = 0;
    FReleased = 0;
    FSharedCells = 0;
}

bool TCellTextStore::wasteful() const noexcept {
    return FReleased > liveUnits() && FReleased >= kFirstChunkUnits * 8;
}

std::size_t TCellTextStore::memoryBytes() const noexcept {
    std::size_t bytes = FChunks.capacity() * sizeof(Chunk) + FPools.capacity() * sizeof(Pool);
    for (const Chunk& chunk : FChunks)
        bytes += chunk.capacity * sizeof(char16_t);
    for (const Pool& pool : FPools)
        bytes += pool.slots.capacity() * sizeof(PoolSlot);
    return bytes;
}

std::size_t TCellTextStore::addChunk(std::size_t capacity, bool shared) {
    if (FChunks.size() >= kMaxChunks)
        throw std::bad_alloc();
    FChunks.reserve(FChunks.size() + 1); // so that the push below cannot fail after allocating
    auto* data = static_cast<char16_t*>(halvo::allocateLarge(capacity * sizeof(char16_t)));
    FChunks.push_back({data, capacity, shared});
    return FChunks.size() - 1;
}

char16_t* TCellTextStore::reserve(std::size_t units, std::uint32_t& where, Cursor& cursor,
                                  bool shared) {
    if (units > kMaxChunkUnits / 2) {
        // A long text gets a chunk of its own, so that it wastes no room in the ordinary ones.
        const std::size_t chunk = addChunk(units, shared);
        where = static_cast<std::uint32_t>(chunk << kOffsetBits);
        return FChunks[chunk].data;
    }
    if (!cursor.hasCurrent || cursor.fill + units > FChunks[cursor.current].capacity) {
        std::size_t capacity = cursor.nextCapacity ? cursor.nextCapacity : kFirstChunkUnits;
        while (capacity < units)
            capacity *= 2;
        if (capacity > kLastSmallChunkUnits)
            capacity = kMaxChunkUnits;
        cursor.current = addChunk(capacity, shared);
        cursor.hasCurrent = true;
        cursor.fill = 0;
        cursor.nextCapacity = std::min(capacity * 2, kMaxChunkUnits);
        if (cursor.nextCapacity > kLastSmallChunkUnits)
            cursor.nextCapacity = kMaxChunkUnits;
    }
    where = static_cast<std::uint32_t>((cursor.current << kOffsetBits) | cursor.fill);
    char16_t* at = FChunks[cursor.current].data + cursor.fill;
    cursor.fill += units;
    return at;
}

TCellText TCellTextStore::append(QStringView text) {
    if (text.isEmpty())
        return {};
    const auto units = static_cast<std::size_t>(text.size());
    if (units > UINT32_MAX)
        throw std::bad_alloc();
    TCellText cell;
    char16_t* at = reserve(units, cell.where, FPlain, false);
    std::memcpy(at, text.utf16(), units * sizeof(char16_t));
    cell.length = static_cast<std::uint32_t>(units);
    FAppended += units;
    return cell;
}

TCellText TCellTextStore::append(QStringView text, std::size_t pool) {
    if (text.isEmpty())
        return {};
    if (text.size() > kMaxPooledUnits)
        return append(text);
    if (pool >= FPools.size())
        FPools.resize(pool + 1);
    Pool& shared = FPools[pool];
    if (shared.retired)
        return append(text);
    if (shared.slots.empty())
        shared.slots.resize(kFirstPoolSlots);
    const auto units = static_cast<std::uint32_t>(text.size());
    const auto hash = static_cast<std::uint32_t>(qHash(text));
    std::size_t mask = shared.slots.size() - 1;
    std::size_t at = hash & mask;
    const bool full = shared.count >= kMaxPoolTexts;
    if (full) {
        // A full pool whose texts seldom come again (a column of prices, say) stops being looked
        // in, so that such a column costs what it would without a pool.
        if (shared.tried == kPoolTrial) {
            shared.retired = shared.found < kPoolTrial / 8;
            shared.tried = shared.found = 0;
            if (shared.retired)
                return append(text);
        }
        ++shared.tried;
    }
    for (; shared.slots[at].text.length != 0; at = (at + 1) & mask) {
        const PoolSlot& slot = shared.slots[at];
        if (slot.hash == hash && slot.text.length == units &&
            std::memcmp(view(slot.text).utf16(), text.utf16(), units * sizeof(char16_t)) == 0) {
            if (full)
                ++shared.found;
            ++FSharedCells;
            return slot.text;
        }
    }
    if (full)
        return append(text);
    if ((shared.count + 1) * 2 > shared.slots.size()) {
        growPool(shared);
        mask = shared.slots.size() - 1;
        at = hash & mask;
        while (shared.slots[at].text.length != 0)
            at = (at + 1) & mask;
    }
    // The slot is taken only once the text is stored, so that running out of memory here leaves
    // the pool as it was.
    TCellText cell;
    char16_t* to = reserve(units, cell.where, FPooled, true);
    std::memcpy(to, text.utf16(), units * sizeof(char16_t));
    cell.length = units;
    shared.slots[at] = {cell, hash};
    ++shared.count;
    ++FSharedCells;
    return cell;
}

void TCellTextStore::growPool(Pool& pool) {
    std::vector<PoolSlot> slots(pool.slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const PoolSlot& slot : pool.slots) {
        if (slot.text.length == 0)
            continue;
        std::size_t at = slot.hash & mask;
        while (slots[at].text.length != 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    pool.slots.swap(slots);
}

QStringView TCellTextStore::view(TCellText text) const noexcept {
    static_assert(TCellTextStore::kOffsetBits == widgets::kOffsetBits,
                  "release and view split alike");
    if (text.length == 0)
        return {};
    const Chunk& chunk = FChunks[text.where >> kOffsetBits];
    const std::size_t offset = text.where & (kMaxChunkUnits - 1);
    return QStringView(chunk.data + offset, static_cast<qsizetype>(text.length));
}

} // namespace halvo::widgets

#include "widgets/cell_text_store.h"

#include "memory/large_memory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr unsigned kOffsetBits = 20;
constexpr std::size_t kMaxChunkUnits = std::size_t{1} << kOffsetBits; // 2 MB: one huge page
constexpr std::size_t kMaxChunks = std::size_t{1} << (32 - kOffsetBits);
constexpr std::size_t kFirstChunkUnits = 2048;
// Chunks grow from 4 KB by doubling; a chunk that would reach a megabyte goes to the full size
// at once, since a mapped chunk takes whole huge pages anyway.
constexpr std::size_t kLastSmallChunkUnits = std::size_t{1} << 18;

} // namespace

TCellTextStore::TCellTextStore(TCellTextStore&& other) noexcept
    : FChunks(std::move(other.FChunks)), FCurrent(other.FCurrent), FHasCurrent(other.FHasCurrent),
      FFill(other.FFill), FNextCapacity(other.FNextCapacity), FAppended(other.FAppended),
      FReleased(other.FReleased) {
    other.FChunks.clear();
    other.clear();
}

TCellTextStore& TCellTextStore::operator=(TCellTextStore&& other) noexcept {
    if (this != &other) {
        clear();
        std::swap(FChunks, other.FChunks);
        FCurrent = other.FCurrent;
        FHasCurrent = other.FHasCurrent;
        FFill = other.FFill;
        FNextCapacity = other.FNextCapacity;
        FAppended = other.FAppended;
        FReleased = other.FReleased;
        other.clear();
    }
    return *this;
}

TCellTextStore::~TCellTextStore() {
    clear();
}

void TCellTextStore::clear() noexcept {
    for (const Chunk& chunk : FChunks)
        halvo::FreeLarge(chunk.Data, chunk.Capacity * sizeof(char16_t));
    FChunks.clear();
    FHasCurrent = false;
    FFill = 0;
    FNextCapacity = 0;
    FAppended = 0;
    FReleased = 0;
}

bool TCellTextStore::wasteful() const noexcept {
    return FReleased > liveUnits() && FReleased >= kFirstChunkUnits * 8;
}

std::size_t TCellTextStore::addChunk(std::size_t capacity) {
    if (FChunks.size() >= kMaxChunks)
        throw std::bad_alloc();
    FChunks.reserve(FChunks.size() + 1); // so that the push below cannot fail after allocating
    auto* data = static_cast<char16_t*>(halvo::AllocateLarge(capacity * sizeof(char16_t)));
    FChunks.push_back({data, capacity});
    return FChunks.size() - 1;
}

char16_t* TCellTextStore::reserve(std::size_t units, std::uint32_t& where) {
    if (units > kMaxChunkUnits / 2) {
        // A long text gets a chunk of its own, so that it wastes no room in the ordinary ones.
        const std::size_t chunk = addChunk(units);
        where = static_cast<std::uint32_t>(chunk << kOffsetBits);
        return FChunks[chunk].Data;
    }
    if (!FHasCurrent || FFill + units > FChunks[FCurrent].Capacity) {
        std::size_t capacity = FNextCapacity ? FNextCapacity : kFirstChunkUnits;
        while (capacity < units)
            capacity *= 2;
        if (capacity > kLastSmallChunkUnits)
            capacity = kMaxChunkUnits;
        FCurrent = addChunk(capacity);
        FHasCurrent = true;
        FFill = 0;
        FNextCapacity = std::min(capacity * 2, kMaxChunkUnits);
        if (FNextCapacity > kLastSmallChunkUnits)
            FNextCapacity = kMaxChunkUnits;
    }
    where = static_cast<std::uint32_t>((FCurrent << kOffsetBits) | FFill);
    char16_t* at = FChunks[FCurrent].Data + FFill;
    FFill += units;
    return at;
}

TCellText TCellTextStore::append(QStringView text) {
    if (text.isEmpty())
        return {};
    const auto units = static_cast<std::size_t>(text.size());
    if (units > UINT32_MAX)
        throw std::bad_alloc();
    TCellText cell;
    char16_t* at = reserve(units, cell.Where);
    std::memcpy(at, text.utf16(), units * sizeof(char16_t));
    cell.Length = static_cast<std::uint32_t>(units);
    FAppended += units;
    return cell;
}

QStringView TCellTextStore::view(TCellText text) const noexcept {
    if (text.Length == 0)
        return {};
    const Chunk& chunk = FChunks[text.Where >> kOffsetBits];
    const std::size_t offset = text.Where & (kMaxChunkUnits - 1);
    return QStringView(chunk.Data + offset, static_cast<qsizetype>(text.Length));
}

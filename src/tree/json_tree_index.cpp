// One walk over the model (json_rows.h) appends a record pointer and a parent id a row; the rows
// come out in depth-first order, so a row's position is its id less one and nothing is sorted.
#include "halvo/tree/json_tree_index.h"

#include "halvo/json/json_rows.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace halvo::tree {

using halvo::json::TJSONKind;

template <class T> void TJsonTreeIndex::Chunked<T>::clear() noexcept {
    halvo::LargeAllocator<T> alloc;
    for (std::size_t k = 0; k < FChunks.size(); ++k)
        alloc.deallocate(FChunks[k], k == 0 ? FFirstCapacity : kChunk);
    std::vector<T*>().swap(FChunks);
    FFirstCapacity = 0;
    FNext = nullptr;
    FFree = 0;
    FSize = 0;
}

template <class T> void TJsonTreeIndex::Chunked<T>::grow() {
    halvo::LargeAllocator<T> alloc;
    if (FChunks.size() == FChunks.capacity()) // so that no push_back throws after an allocate
        FChunks.reserve(2 * FChunks.size() + 1);
    if (FChunks.size() <= 1 && FFirstCapacity < kChunk) {
        const std::size_t capacity = std::max<std::size_t>(64, 2 * FFirstCapacity);
        T* first = alloc.allocate(capacity);
        if (FChunks.empty()) {
            FChunks.push_back(first);
        } else {
            std::copy_n(FChunks[0], FSize, first);
            alloc.deallocate(FChunks[0], FFirstCapacity);
            FChunks[0] = first;
        }
        FFirstCapacity = capacity;
        FNext = first + FSize;
        FFree = capacity - FSize;
        return;
    }
    T* chunk = alloc.allocate(kChunk);
    FChunks.push_back(chunk);
    FNext = chunk;
    FFree = kChunk;
}

class TJsonTreeIndex::Builder final : public halvo::json::TJsonRowSink {
public:
    explicit Builder(TJsonTreeIndex& index) : FIndex(index), FSizes(index.FSuffixes.byteSizes) {}

    std::uint32_t row(const halvo::json::TJsonRow& row, std::uint32_t parent) override {
        if (FIndex.FRecords.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
            throw std::length_error("too many tree rows");
        FIndex.FRecords.append(row.value);
        FIndex.FParents.append(parent);
        if (FSizes)
            FIndex.FEstimates.append(0);
        return static_cast<std::uint32_t>(FIndex.FRecords.size());
    }

    void closed(std::uint32_t id, std::int64_t estimate) override {
        if (FSizes)
            FIndex.FEstimates[id - 1] = static_cast<std::int32_t>(
                std::min<std::int64_t>(estimate, std::numeric_limits<std::int32_t>::max()));
    }

private:
    TJsonTreeIndex& FIndex;
    bool FSizes;
};

bool TJsonTreeIndex::build(std::shared_ptr<const TJSONValue> root,
                           const TJsonTreeSuffixes& suffixes) {
    FRecords.clear();
    FParents.clear();
    FEstimates.clear();
    decltype(FEnds)().swap(FEnds);
    FRoot = std::move(root);
    FSuffixes = suffixes;
    if (!FRoot)
        return true;
    Builder builder(*this);
    return halvo::json::walkJsonRows(*FRoot, builder, FSuffixes.byteSizes);
}

TJsonNodeLabel TJsonTreeIndex::labelOf(std::uint32_t id) const {
    const std::uint32_t parent = parentOf(id);
    if (parent == kRootId)
        return TJsonNodeLabel::Root;
    return value(parent).kind() == TJSONKind::Object ? TJsonNodeLabel::Member
                                                     : TJsonNodeLabel::Element;
}

std::uint32_t TJsonTreeIndex::rowOf(std::uint32_t id) const {
    const std::uint32_t parent = parentOf(id);
    if (parent == kRootId)
        return 0;
    return halvo::json::rowOfChild(value(parent), value(id));
}

std::uint32_t TJsonTreeIndex::levelOf(std::uint32_t id) const {
    // As deep as the model nests, which the parse bounds; the rows painted at once are few.
    std::uint32_t level = 0;
    for (std::uint32_t p = parentOf(id); p != kRootId; p = parentOf(p))
        ++level;
    return level;
}

std::uint32_t TJsonTreeIndex::childCountOf(std::uint32_t id) const {
    if (id == kRootId)
        return FRecords.empty() ? 0 : 1; // the root value is the only top-level row
    return halvo::json::childCountOf(value(id));
}

std::uint32_t TJsonTreeIndex::childOf(std::uint32_t id, std::uint32_t row) const {
    if (id == kRootId)
        return 1;
    const TJSONValue* const wanted = halvo::json::childValueOf(value(id), row);
    // Every sibling before it a scalar (the common case: a list of numbers or of flat records'
    // fields): the child is row places after its parent.
    const std::size_t guess = std::size_t{id} + row; // position of id + 1 + row
    if (guess < FRecords.size() && FRecords[guess] == wanted && FParents[guess] == id)
        return static_cast<std::uint32_t>(guess + 1);
    // Otherwise search the positions after id: the child of id that holds a position is found by
    // going up from it, and the children's rows grow with their positions.
    std::size_t lo = std::size_t{id};
    std::size_t hi = FRecords.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        auto c = static_cast<std::uint32_t>(mid + 1);
        while (c > id && parentOf(c) != id)
            c = parentOf(c);
        if (c <= id) {
            hi = mid; // past the subtree of id
            continue;
        }
        const std::uint32_t r = rowOf(c);
        if (r == row)
            return c;
        if (r < row)
            lo = std::max<std::size_t>(mid, c - 1) + 1;
        else
            hi = c - 1;
    }
    return kRootId; // not reached for a valid row
}

std::size_t TJsonTreeIndex::depthFirstEnd(std::size_t index) const {
    if (FEnds.empty() && !FRecords.empty()) {
        // Backwards, every row's end is final before it is handed to its parent: a subtree ends
        // where its last child's does.
        const std::size_t n = FRecords.size();
        FEnds.resize(n);
        for (std::size_t q = 0; q < n; ++q)
            FEnds[q] = static_cast<std::uint32_t>(q + 1);
        for (std::size_t q = n; q-- > 0;) {
            const std::uint32_t parent = FParents[q];
            if (parent != kRootId)
                FEnds[parent - 1] = std::max(FEnds[parent - 1], FEnds[q]);
        }
    }
    return FEnds[index];
}

bool TJsonTreeIndex::textSourceOf(std::uint32_t id, const void*& source, unsigned& tag) const {
    const TJSONValue& record = value(id);
    if (!halvo::json::isKnownValue(record))
        return false;
    const TJsonNodeLabel label = labelOf(id);
    source = label == TJsonNodeLabel::Member
                 ? static_cast<const void*>(halvo::json::memberOfValue(record))
                 : static_cast<const void*>(&record);
    tag = static_cast<unsigned>(label);
    return true;
}

void TJsonTreeIndex::appendTextOf(std::uint32_t id, std::u16string& out,
                                  std::size_t maxUnits) const {
    const void* source = nullptr;
    unsigned tag = 0;
    if (!textSourceOf(id, source, tag))
        return;
    const auto label = static_cast<TJsonNodeLabel>(tag);
    appendJsonNodeText(out, source, label, label == TJsonNodeLabel::Element ? rowOf(id) : 0,
                       FSuffixes, FEstimates.empty() ? 0 : FEstimates[id - 1], maxUnits);
}

std::size_t TJsonTreeIndex::memoryBytes() const {
    return FRecords.memoryBytes() + FParents.memoryBytes() + FEstimates.memoryBytes() +
           FEnds.capacity() * sizeof(std::uint32_t);
}

template class TJsonTreeIndex::Chunked<const TJSONValue*>;
template class TJsonTreeIndex::Chunked<std::uint32_t>;
template class TJsonTreeIndex::Chunked<std::int32_t>;

} // namespace halvo::tree

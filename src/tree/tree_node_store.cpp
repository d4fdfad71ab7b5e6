// Node storage. Child lists live in one shared array; a list that must grow while it is not
// the last one in the array moves to the end with room to spare, so that appending stays
// amortised constant time whatever order nodes are added in.
#include "halvo/tree/tree_node_store.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <stdexcept>

namespace halvo::tree {

namespace {
constexpr std::size_t kMaxId = std::numeric_limits<std::uint32_t>::max();

// Narrows a size to the 32 bits that ids and child positions are stored in. 2^32 - 1 itself still
// passes; anything larger throws std::length_error carrying the given text instead of wrapping
// round to a wrong id.
std::uint32_t checked32(std::size_t n, const char* what) {
    if (n > kMaxId)
        throw std::length_error(what);
    return static_cast<std::uint32_t>(n);
}
} // namespace

TTreeNodeStore::TTreeNodeStore() {
    Clear();
}

// Leaves the invisible root as node 0, never an empty array: Count() subtracts one from the size,
// and the constructor relies on this call to set that up.
void TTreeNodeStore::Clear() {
    // Swapping with empty containers gives the memory of a large tree back at once.
    decltype(FNodes)().swap(FNodes);
    decltype(FChildren)().swap(FChildren);
    TextBufferType().swap(FText);
    std::vector<std::uint32_t>().swap(FDepthFirstIds);
    std::vector<std::uint32_t>().swap(FDepthFirstIndexes);
    decltype(FEnds)().swap(FEnds);
    FMaker.reset();
    // The root is its own parent, and its text is the slice of offset 0 and length 0, so it is
    // never taken for a node with a source.
    FNodes.push_back(Node{kRootId, 0, 0, 0, 0, 0, kSliceBit});
    FLastPath.assign(1, kRootId);
    FDepthFirst = true;
}

void TTreeNodeStore::appendTextOf(std::uint32_t id, std::u16string& out,
                                  std::size_t maxUnits) const {
    const Node& n = FNodes[id];
    if (n.text & kSliceBit) {
        // The slice bit has to go before the shift, or it would add 2^31 to the offset. A text of
        // 3 units at offset 5 is stored as kSliceBit | 5 << 32 | 3; the cast below keeps the low
        // half, 3.
        const auto offset = static_cast<std::uint32_t>((n.text & ~kSliceBit) >> 32);
        const auto length = static_cast<std::uint32_t>(n.text);
        out.append(FText.data() + offset, std::min<std::size_t>(length, maxUnits));
        return;
    }
    if (FMaker) {
        const auto bits = static_cast<std::uintptr_t>(n.text);
        FMaker->appendText(reinterpret_cast<const void*>(bits & ~std::uintptr_t{7}),
                           static_cast<unsigned>(bits & 7), id, n.row, out, maxUnits);
    }
}

// Records the parent and row as given but does not enter the node in its parent's child list;
// AddChild or a later setChildren does that. Until a text is set, the node has an empty one.
std::uint32_t TTreeNodeStore::beginNode(std::uint32_t parent, std::uint32_t row) {
    const std::uint32_t id = checked32(FNodes.size(), "too many tree nodes");
    const std::uint32_t level = parent == kRootId ? 0 : FNodes[parent].level + 1;
    // The path index of Parent is its depth counted from the invisible root.
    const std::size_t parentDepth = parent == kRootId ? 0 : std::size_t{level};
    if (FDepthFirst) {
        // With top-level node 1, its child 2 and then top-level node 3, the path goes from 0,1,2
        // to 0,3. A further child of 1 looks at path index 1, finds 3 there, and so creation order
        // stops being depth-first order, which lasts until Clear().
        if (parentDepth < FLastPath.size() && FLastPath[parentDepth] == parent) {
            FLastPath.resize(parentDepth + 1);
            FLastPath.push_back(id);
        } else {
            FDepthFirst = false;
            std::vector<std::uint32_t>().swap(FLastPath);
        }
    }
    forgetDerived();
    FNodes.push_back(Node{parent, row, level, 0, 0, 0, kSliceBit});
    return id;
}

std::uint32_t TTreeNodeStore::AddChild(std::uint32_t parent, std::u16string_view text) {
    std::uint32_t start = FNodes[parent].childStart;
    const std::uint32_t count = FNodes[parent].childCount;
    std::uint32_t capacity = FNodes[parent].childCapacity;
    if (count == capacity) {
        const std::uint32_t grown =
            checked32(std::max<std::size_t>(4, std::size_t{capacity} * 2), "too many children");
        // A block at the very end of the array grows where it is. Otherwise, with two parents
        // holding 4 slots each, a fifth child of the first moves its list to position 8 with 8
        // slots, and the old 4 stay unused.
        if (capacity != 0 && std::size_t{start} + capacity == FChildren.size()) {
            FChildren.resize(std::size_t{start} + grown);
        } else {
            const std::uint32_t moved = checked32(FChildren.size(), "too many tree nodes");
            FChildren.resize(std::size_t{moved} + grown);
            std::copy_n(FChildren.begin() + start, count, FChildren.begin() + moved);
            start = moved;
        }
        capacity = grown;
    }
    const std::uint32_t id = beginNode(parent, count);
    // Taken only now because beginNode may reallocate FNodes. Writing the new start and capacity
    // after it also means that a throw there leaves the parent describing its old, still intact
    // list.
    Node& p = FNodes[parent];
    p.childStart = start;
    p.childCapacity = capacity;
    FChildren[std::size_t{start} + count] = id;
    p.childCount = count + 1;
    setText(id, text);
    return id;
}

void TTreeNodeStore::setText(std::uint32_t id, std::u16string_view text) {
    const std::size_t offset = FText.size();
    FText.append(text);
    setTextSlice(id, offset, text.size());
}

void TTreeNodeStore::setTextSlice(std::uint32_t id, std::size_t offset, std::size_t length) {
    // The offset shares a word with the slice bit: 31 bits of it are left.
    if (offset + length > (std::size_t{1} << 31) - 1)
        throw std::length_error("tree texts too long");
    FNodes[id].text = kSliceBit | (std::uint64_t{offset} << 32) | std::uint64_t{length};
}

bool TTreeNodeStore::textSourceOf(std::uint32_t id, const void*& source, unsigned& tag) const {
    const std::uint64_t text = FNodes[id].text;
    if (text & kSliceBit)
        return false;
    const auto bits = static_cast<std::uintptr_t>(text);
    source = reinterpret_cast<const void*>(bits & ~std::uintptr_t{7});
    tag = static_cast<unsigned>(bits & 7);
    return true;
}

// The tag travels in the three low bits that alignment leaves zero: address 0x1000 with tag 5 is
// stored as 0x1005 and split again by masking with 7. The top bit must be clear, since it marks a
// slice.
void TTreeNodeStore::setTextSource(std::uint32_t id, const void* source, unsigned tag) {
    const auto bits = reinterpret_cast<std::uintptr_t>(source);
    assert((bits & 7) == 0 && tag < 8 && (std::uint64_t{bits} & kSliceBit) == 0);
    FNodes[id].text = std::uint64_t{bits | tag};
}

// Copies the ids into a block of exact size at the end of the array, so a later AddChild on this
// node has to grow it first. ids must not point into FChildren itself, and their order must match
// the rows given to beginNode. Derived orders are not dropped here, so ask for positions once the
// lists are handed over.
void TTreeNodeStore::setChildren(std::uint32_t id, const std::uint32_t* ids,
                                 std::size_t childCount) {
    const std::uint32_t start = checked32(FChildren.size(), "too many tree nodes");
    const std::uint32_t count = checked32(childCount, "too many children");
    FChildren.insert(FChildren.end(), ids, ids + count);
    Node& n = FNodes[id];
    n.childStart = start;
    n.childCount = count;
    n.childCapacity = count;
}

void TTreeNodeStore::reserve(std::size_t nodes, std::size_t textUnits) {
    FNodes.reserve(nodes + 1);
    FChildren.reserve(nodes);
    FText.reserve(textUnits);
}

std::uint32_t TTreeNodeStore::idAtDepthFirst(std::size_t index) const {
    if (FDepthFirst)
        return static_cast<std::uint32_t>(index + 1);
    // Empty means not derived yet. Although const, the first call fills the cache, so it must not
    // run at the same time as another query on the store.
    if (FDepthFirstIds.empty()) {
        // Nodes were added out of depth-first order: walk the tree once and keep the order until
        // the next change.
        FDepthFirstIds.reserve(Count());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stack; // node, next child row
        stack.emplace_back(kRootId, 0);
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            const Node& n = FNodes[id];
            if (next == n.childCount) {
                stack.pop_back();
                continue;
            }
            // next is advanced before emplace_back, which may move the stack and leave id and next
            // dangling.
            const std::uint32_t child = FChildren[std::size_t{n.childStart} + next++];
            FDepthFirstIds.push_back(child);
            stack.emplace_back(child, 0);
        }
    }
    return FDepthFirstIds[index];
}

std::size_t TTreeNodeStore::depthFirstIndexOf(std::uint32_t id) const {
    if (FDepthFirst)
        return std::size_t{id} - 1;
    if (FDepthFirstIndexes.empty()) {
        FDepthFirstIndexes.resize(FNodes.size());
        // If 1 and 2 are top-level and 3 was added later under 1, the order is 1, 3, 2, so ids 1,
        // 2 and 3 get positions 0, 2 and 1. Slot 0 belongs to the root, which has no position.
        for (std::size_t i = 0; i < Count(); ++i)
            FDepthFirstIndexes[idAtDepthFirst(i)] = static_cast<std::uint32_t>(i);
    }
    return FDepthFirstIndexes[id];
}

std::size_t TTreeNodeStore::depthFirstEnd(std::size_t index) const {
    if (FEnds.empty() && Count() > 0) {
        // One pass with a stack of open positions: a node's subtree ends at the first later
        // node whose level is not deeper than its own.
        FEnds.resize(Count());
        std::vector<std::uint32_t> open;
        const auto levelAt = [this](std::size_t i) { return FNodes[idAtDepthFirst(i)].level; };
        for (std::size_t i = 0; i < Count(); ++i) {
            const std::uint32_t level = levelAt(i);
            // For levels 0, 1, 2, 1, 0 the ends come out as 4, 3, 3, 4, 5. Each position is pushed
            // and popped at most once, so the pass stays linear.
            while (!open.empty() && levelAt(open.back()) >= level) {
                FEnds[open.back()] = static_cast<std::uint32_t>(i);
                open.pop_back();
            }
            open.push_back(static_cast<std::uint32_t>(i));
        }
        // Nodes still open have no later node at their level or above, so their subtrees run to
        // the end of the tree.
        for (const std::uint32_t i : open)
            FEnds[i] = static_cast<std::uint32_t>(Count());
    }
    return FEnds[index];
}

void TTreeNodeStore::forgetDerived() {
    // clear() keeps the capacity, which the next derivation reuses; Clear() gives it back.
    FDepthFirstIds.clear();
    FDepthFirstIndexes.clear();
    FEnds.clear();
}

// Counts reserved capacity rather than used size, and leaves out whatever the text maker keeps
// alive.
std::size_t TTreeNodeStore::memoryBytes() const {
    return FNodes.capacity() * sizeof(Node) + FChildren.capacity() * sizeof(std::uint32_t) +
           FText.capacity() * sizeof(char16_t) + FLastPath.capacity() * sizeof(std::uint32_t) +
           (FDepthFirstIds.capacity() + FDepthFirstIndexes.capacity() + FEnds.capacity()) *
               sizeof(std::uint32_t);
}

} // namespace halvo::tree

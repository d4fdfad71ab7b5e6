// TTreeNodeStore: plain storage of a tree of text nodes, with no Qt in it. Node 0 is an
// invisible root whose children are the top-level nodes. Each node keeps its parent, its row
// among its siblings, its level, a slice of the shared child-id array, and its text: either a
// slice of the shared UTF-16 text buffer, or a source that the store's text maker turns into
// the text when it is asked for (a tree of millions of nodes is then stored without its texts,
// which are made only for the rows that are painted or read). What a view needs beyond that (a
// node's depth-first position, where its subtree ends) is derived on first use and kept until the
// next change, so a tree that is only loaded and shown fully expanded never pays for it.
//
// Error contract: appending may throw std::bad_alloc (or std::length_error past 2^32 - 1 nodes
// or text units); queries take ids that must be valid.
#pragma once

#include "halvo/memory/large_memory.h"
#include "halvo/tree/tree_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

namespace halvo::tree {

// Makes the text of a node whose store holds a source for it instead of the text. source is
// what the builder (tree_copy.h) attached (a pointer aligned to 8 bytes), tag the three low bits
// it chose.
class TTreeTextMaker {
public:
    virtual ~TTreeTextMaker() = default;
    // At most maxUnits units, the start of the text.
    virtual void appendText(const void* source, unsigned tag, std::uint32_t id, std::uint32_t row,
                            std::u16string& out, std::size_t maxUnits) const = 0;
};

class TTreeNodeStore final : public TTreeSource {
public:
    struct Node {
        std::uint32_t parent;
        std::uint32_t row;
        std::uint32_t level; // 0 for a top-level node (the invisible root has none)
        std::uint32_t childStart;
        std::uint32_t childCount;
        std::uint32_t childCapacity;
        // kSliceBit set: offset << 32 | length in the text buffer; clear: source | tag.
        std::uint64_t text;
    };
    static constexpr std::uint64_t kSliceBit = std::uint64_t{1} << 63;
    using TextBufferType =
        std::basic_string<char16_t, std::char_traits<char16_t>, halvo::LargeAllocator<char16_t>>;

    TTreeNodeStore();

    void Clear();
    // Number of nodes, the invisible root not counted.
    std::size_t Count() const override { return FNodes.size() - 1; }
    const Node& at(std::uint32_t id) const { return FNodes[id]; }
    std::uint32_t parentOf(std::uint32_t id) const override { return FNodes[id].parent; }
    std::uint32_t rowOf(std::uint32_t id) const override { return FNodes[id].row; }
    std::uint32_t levelOf(std::uint32_t id) const override { return FNodes[id].level; }
    std::uint32_t childCountOf(std::uint32_t id) const override { return FNodes[id].childCount; }
    void appendTextOf(std::uint32_t id, std::u16string& out, std::size_t maxUnits) const override;
    std::uint32_t childOf(std::uint32_t id, std::uint32_t row) const override {
        return FChildren[FNodes[id].childStart + row];
    }

    // Appends a node as the last child of parent (kRootId for the top level) and returns its id.
    std::uint32_t AddChild(std::uint32_t parent, std::u16string_view text);
    // The id of the node at a depth-first position (0 .. Count()-1).
    std::uint32_t idAtDepthFirst(std::size_t index) const override;
    // The depth-first position of a node (the inverse of idAtDepthFirst).
    std::size_t depthFirstIndexOf(std::uint32_t id) const override;
    // One past the depth-first position of the last node in the subtree of the node at index
    // (index + 1 for a leaf): the position of its next sibling or of the next node after it.
    std::size_t depthFirstEnd(std::size_t index) const override;

    // Bulk building, used by a builder that creates nodes in depth-first order: reserve a node
    // (children come later), set its text, then hand over its children's ids in order.
    std::uint32_t beginNode(std::uint32_t parent, std::uint32_t row);
    void setText(std::uint32_t id, std::u16string_view text);
    void setTextSlice(std::uint32_t id, std::size_t offset, std::size_t length);
    void setChildren(std::uint32_t id, const std::uint32_t* ids, std::size_t count);
    // The node's text is made by the text maker from source (aligned to 8 bytes) and tag (0..7).
    void setTextSource(std::uint32_t id, const void* source, unsigned tag);
    // The maker for every node that has a source; the store keeps it (and what it keeps alive).
    void setTextMaker(std::shared_ptr<const TTreeTextMaker> maker) { FMaker = std::move(maker); }
    const std::shared_ptr<const TTreeTextMaker>& textMaker() const { return FMaker; }
    // The source and tag of a node whose text is made from one; false for a node with a text.
    bool textSourceOf(std::uint32_t id, const void*& source, unsigned& tag) const override;
    void reserve(std::size_t nodes, std::size_t textUnits);

    std::size_t memoryBytes() const override;

private:
    std::vector<Node, halvo::LargeAllocator<Node>> FNodes;
    std::vector<std::uint32_t, halvo::LargeAllocator<std::uint32_t>> FChildren;
    TextBufferType FText;
    std::shared_ptr<const TTreeTextMaker> FMaker;
    // Ids from the root down to the node created last; while every new node's parent lies on
    // this path, creation order is depth-first order and no permutation is needed.
    std::vector<std::uint32_t> FLastPath;
    bool FDepthFirst = true;
    mutable std::vector<std::uint32_t> FDepthFirstIds;
    mutable std::vector<std::uint32_t> FDepthFirstIndexes; // by id; only out of order
    mutable std::vector<std::uint32_t, halvo::LargeAllocator<std::uint32_t>> FEnds;

    void forgetDerived();
};

} // namespace halvo::tree

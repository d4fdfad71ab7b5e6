// TTreeSource: what a tree view reads of the tree it shows, whatever keeps that tree. Node 0 is
// an invisible root whose children are the top-level nodes; every other node has an id that
// stays the same until the tree is replaced, a depth-first position, and a text made when it is
// asked for. Two sources exist: the generic node store for trees built node by node
// (TTreeNodeStore) and the index over a JSON value tree, whose rows are the model's own records
// (TJsonTreeIndex); any source can be copied into a node store (tree_copy.h).
//
// Error contract: queries take ids and positions that must be valid; none throws except the
// text queries (std::bad_alloc) and the derivations a source makes on first use (the same).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvo::tree {

class TTreeSource {
public:
    static constexpr std::uint32_t kRootId = 0;

    virtual ~TTreeSource() = default;

    // Number of nodes, the invisible root not counted.
    virtual std::size_t Count() const = 0;
    // kRootId for a top-level node.
    virtual std::uint32_t parentOf(std::uint32_t id) const = 0;
    // The node's place among its parent's children, from 0.
    virtual std::uint32_t rowOf(std::uint32_t id) const = 0;
    // 0 for a top-level node (the invisible root has none).
    virtual std::uint32_t levelOf(std::uint32_t id) const = 0;
    virtual std::uint32_t childCountOf(std::uint32_t id) const = 0;
    virtual std::uint32_t childOf(std::uint32_t id, std::uint32_t row) const = 0;
    // Appends the start of the node's text, at most maxUnits units of it, to out.
    virtual void appendTextOf(std::uint32_t id, std::u16string& out,
                              std::size_t maxUnits) const = 0;
    std::u16string textOf(std::uint32_t id) const {
        std::u16string text;
        appendTextOf(id, text, static_cast<std::size_t>(-1));
        return text;
    }

    // The id of the node at a depth-first position (0 .. Count()-1), and the inverse.
    virtual std::uint32_t idAtDepthFirst(std::size_t index) const = 0;
    virtual std::size_t depthFirstIndexOf(std::uint32_t id) const = 0;
    // One past the depth-first position of the last node in the subtree of the node at index
    // (index + 1 for a leaf): the position of its next sibling or of the next node after it.
    virtual std::size_t depthFirstEnd(std::size_t index) const = 0;

    // The model record that a node shows and how it met it (see TJsonNodeLabel, its tag), for
    // the copy commands; false for a node that was not made from a JSON value.
    virtual bool textSourceOf(std::uint32_t id, const void*& source, unsigned& tag) const = 0;

    virtual std::size_t memoryBytes() const = 0;

protected:
    TTreeSource() = default;
    TTreeSource(const TTreeSource&) = default;
    TTreeSource& operator=(const TTreeSource&) = default;
};

} // namespace halvo::tree

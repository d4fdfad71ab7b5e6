// TTreeRows: which nodes of a tree source (TTreeSource) a tree view shows, and in which row. Rows
// are the nodes in depth-first order, less the subtrees of collapsed nodes. Nothing is kept per
// row: once a node has been collapsed or expanded on its own, one byte per node says whether it
// is expanded (until then "all expanded" or "none" is one number), and the hidden parts are kept
// as the ranges of depth-first positions under the collapsed nodes that are themselves shown.
// With every node expanded there are no ranges and row i is depth-first position i.
//
// Collapsing or expanding a shown node costs a binary search and a pass over the ranges
// (expanding also walks the rows it brings back); nothing is proportional to the whole tree
// except the first use of subtree ends, which the source derives once.
//
// A filter may stand over all of this: then the rows are exactly the positions of a sorted list
// (the matches of a find and their ancestors), row i its i-th entry, whatever the expanded
// state says; the state is kept, unchanged, for when the filter goes.
//
// Error contract: positions and rows must be valid (checked by assert); changes may throw
// std::bad_alloc.
#pragma once

#include "halvo/tree/tree_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvo::tree {

class TTreeRows {
public:
    static constexpr std::size_t kNpos = static_cast<std::size_t>(-1);

    explicit TTreeRows(const TTreeSource& source) : FStore(&source) {}

    // The nodes now live in another source with the same ids (a tree that was converted to
    // take nodes by hand), or reset() follows.
    void setSource(const TTreeSource& source) { FStore = &source; }

    // The store was cleared or replaced: every node is collapsed until told otherwise.
    void reset();
    // Nodes were appended to the store; they start collapsed.
    void nodesAdded();

    // Positions are depth-first positions in the store (0 .. Count()-1).
    bool isExpanded(std::size_t pos) const;
    void setExpanded(std::size_t pos, bool expanded);
    // Expands the node at pos and every node below it.
    void expandSubtree(std::size_t pos);
    void expandAll();
    // Collapses every node except the top-level ones, whose children stay in sight.
    void collapseAll();
    // Expands the nodes above the given level and collapses the rest (top-level nodes are level
    // 0: level 1 shows their children, collapsed). Walks the nodes above the level only.
    void expandToLevel(std::uint32_t level);

    // Shows only the nodes at the given positions (ascending) and their ancestors, until
    // showAll(). A walk up from each position: the cost is the list's, not the tree's.
    void showOnly(const std::vector<std::uint32_t>& positions);
    void showAll() { std::vector<std::uint32_t>().swap(FFilter), FFiltered = false; }
    bool filtered() const { return FFiltered; }
    // Whether the row after the node at pos is its child: what its branch indicator shows. The
    // expanded state unless a filter shows only some children, or none.
    bool showsChildren(std::size_t pos) const;

    std::size_t RowCount() const;
    std::size_t positionOfRow(std::size_t row) const;
    // The row of the node at pos, or npos when a collapsed ancestor hides it.
    std::size_t rowOfPosition(std::size_t pos) const;
    // The position shown in the row after the one of pos (Count() after the last row).
    std::size_t nextShown(std::size_t pos) const;

    std::size_t memoryBytes() const;

private:
    struct Hidden {
        std::uint32_t start;        // first hidden position
        std::uint32_t end;          // one past the last
        std::uint32_t hiddenBefore; // positions hidden by the ranges before this one
    };

    bool collapsible(std::size_t pos) const;
    bool expandedById(std::uint32_t id) const {
        return id < FExpanded.size() ? FExpanded[id] != 0 : id < FExpandedBelow;
    }
    // Gives every node up to the source's count its own byte.
    void spellOutExpanded();
    void sync() const;
    // Appends the ranges of the collapsed shown nodes in [from, to) to out.
    void collectHidden(std::size_t from, std::size_t to, std::vector<Hidden>& out) const;
    void recount(std::size_t fromRange) const;
    // Index of the range that holds pos, or of the first range after it.
    std::size_t rangeAtOrAfter(std::size_t pos) const;

    const TTreeSource* FStore;
    std::vector<std::uint8_t> FExpanded; // by node id
    // Nodes past FExpanded with a smaller id are expanded: after expandAll, which then costs
    // nothing per node.
    std::uint32_t FExpandedBelow = 0;
    mutable std::vector<Hidden> FHidden;
    mutable bool FStale = false;
    bool FFiltered = false;
    std::vector<std::uint32_t> FFilter; // the rows' positions while filtered
};

} // namespace halvo::tree

// Visible rows of a tree. The ranges in FHidden are sorted, disjoint and never nested: a
// collapsed node below another collapsed node has no range of its own, since its parent's
// range already covers it; expanding the parent brings its range back.
#include "tree_rows.h"

#include <algorithm>
#include <cassert>

namespace halvo::jsonview {

void TTreeRows::reset() {
    std::vector<std::uint8_t>().swap(FExpanded);
    FExpandedBelow = 0;
    std::vector<Hidden>().swap(FHidden);
    FStale = true;
}

void TTreeRows::nodesAdded() {
    FStale = true;
}

bool TTreeRows::collapsible(std::size_t pos) const {
    return FStore->childCountOf(FStore->idAtDepthFirst(pos)) > 0;
}

bool TTreeRows::isExpanded(std::size_t pos) const {
    assert(pos < FStore->Count());
    return expandedById(FStore->idAtDepthFirst(pos));
}

void TTreeRows::setExpanded(std::size_t pos, bool expanded) {
    assert(pos < FStore->Count());
    const std::uint32_t id = FStore->idAtDepthFirst(pos);
    if (expandedById(id) == expanded)
        return;
    if (FExpanded.size() <= id)
        spellOutExpanded();
    FExpanded[id] = expanded ? 1 : 0;
    if (FStale || !collapsible(pos))
        return;
    const std::size_t at = rangeAtOrAfter(pos);
    if (at < FHidden.size() && FHidden[at].start <= pos)
        return; // hidden itself: its ancestor's range stays as it is
    const std::size_t start = pos + 1;
    const std::size_t end = FStore->depthFirstEnd(pos);
    const auto first = FHidden.begin() + static_cast<std::ptrdiff_t>(rangeAtOrAfter(start));
    if (!expanded) {
        auto last = first;
        while (last != FHidden.end() && last->start < end)
            ++last;
        const auto k = FHidden.erase(first, last) - FHidden.begin();
        FHidden.insert(FHidden.begin() + k, Hidden{static_cast<std::uint32_t>(start),
                                                   static_cast<std::uint32_t>(end), 0});
        recount(static_cast<std::size_t>(k));
    } else {
        assert(first != FHidden.end() && first->start == start);
        const auto k = FHidden.erase(first) - FHidden.begin();
        std::vector<Hidden> inner;
        collectHidden(start, end, inner);
        FHidden.insert(FHidden.begin() + k, inner.begin(), inner.end());
        recount(static_cast<std::size_t>(k));
    }
}

void TTreeRows::expandSubtree(std::size_t pos) {
    assert(pos < FStore->Count());
    const std::size_t end = FStore->depthFirstEnd(pos);
    if (FExpanded.size() < FStore->Count() + 1)
        spellOutExpanded();
    for (std::size_t p = pos; p < end; ++p)
        FExpanded[FStore->idAtDepthFirst(p)] = 1;
    if (FStale)
        return;
    const std::size_t at = rangeAtOrAfter(pos);
    if (at < FHidden.size() && FHidden[at].start <= pos)
        return;
    auto last = FHidden.begin() + static_cast<std::ptrdiff_t>(at);
    while (last != FHidden.end() && last->start < end)
        ++last;
    FHidden.erase(FHidden.begin() + static_cast<std::ptrdiff_t>(at), last);
    recount(at);
}

void TTreeRows::spellOutExpanded() {
    const std::size_t from = FExpanded.size();
    FExpanded.resize(FStore->Count() + 1, 0);
    const std::size_t below = std::min<std::size_t>(FExpandedBelow, FExpanded.size());
    if (from < below)
        std::fill(FExpanded.begin() + static_cast<std::ptrdiff_t>(from),
                  FExpanded.begin() + static_cast<std::ptrdiff_t>(below), 1);
}

void TTreeRows::expandAll() {
    std::vector<std::uint8_t>().swap(FExpanded);
    // Nodes added later start collapsed.
    FExpandedBelow = static_cast<std::uint32_t>(FStore->Count() + 1);
    FHidden.clear();
    FStale = false;
}

void TTreeRows::collapseAll() {
    FExpanded.assign(FStore->Count() + 1, 0);
    FExpandedBelow = 0;
    const std::uint32_t top = FStore->childCountOf(TTreeSource::kRootId);
    for (std::uint32_t i = 0; i < top; ++i)
        FExpanded[FStore->childOf(TTreeSource::kRootId, i)] = 1;
    // Built on the next query, from the top-level nodes' children only.
    FStale = true;
}

std::size_t TTreeRows::RowCount() const {
    sync();
    if (FHidden.empty())
        return FStore->Count();
    const Hidden& last = FHidden.back();
    return FStore->Count() - (std::size_t{last.hiddenBefore} + (last.end - last.start));
}

std::size_t TTreeRows::positionOfRow(std::size_t row) const {
    sync();
    // Rows shown before range k: its start less what the ranges before it hide. That count
    // grows strictly from range to range, since a shown node separates any two ranges.
    const auto after =
        std::upper_bound(FHidden.begin(), FHidden.end(), row, [](std::size_t row, const Hidden& h) {
            return row < h.start - std::size_t{h.hiddenBefore};
        });
    std::size_t hidden = 0;
    if (after != FHidden.begin()) {
        const Hidden& h = *(after - 1);
        hidden = std::size_t{h.hiddenBefore} + (h.end - h.start);
    }
    assert(row + hidden < FStore->Count());
    return row + hidden;
}

std::size_t TTreeRows::rowOfPosition(std::size_t pos) const {
    sync();
    const std::size_t at = rangeAtOrAfter(pos);
    if (at < FHidden.size()) {
        if (FHidden[at].start <= pos)
            return kNpos;
        return pos - FHidden[at].hiddenBefore;
    }
    if (FHidden.empty())
        return pos;
    const Hidden& last = FHidden.back();
    return pos - (std::size_t{last.hiddenBefore} + (last.end - last.start));
}

std::size_t TTreeRows::nextShown(std::size_t pos) const {
    // From a shown node, the next position is shown too unless the node hides its subtree:
    // every ancestor of that next node is an ancestor of this one, or this one itself.
    if (collapsible(pos) && !isExpanded(pos))
        return FStore->depthFirstEnd(pos);
    return pos + 1;
}

std::size_t TTreeRows::memoryBytes() const {
    return FExpanded.capacity() + FHidden.capacity() * sizeof(Hidden);
}

void TTreeRows::sync() const {
    if (!FStale)
        return;
    FHidden.clear();
    collectHidden(0, FStore->Count(), FHidden);
    recount(0);
    FStale = false;
}

void TTreeRows::collectHidden(std::size_t from, std::size_t to, std::vector<Hidden>& out) const {
    std::size_t pos = from;
    while (pos < to) {
        if (collapsible(pos) && !isExpanded(pos)) {
            const std::size_t end = FStore->depthFirstEnd(pos);
            out.push_back(
                Hidden{static_cast<std::uint32_t>(pos + 1), static_cast<std::uint32_t>(end), 0});
            pos = end;
        } else {
            ++pos;
        }
    }
}

void TTreeRows::recount(std::size_t fromRange) const {
    std::uint32_t hidden = 0;
    if (fromRange > 0) {
        const Hidden& h = FHidden[fromRange - 1];
        hidden = h.hiddenBefore + (h.end - h.start);
    }
    for (std::size_t k = fromRange; k < FHidden.size(); ++k) {
        FHidden[k].hiddenBefore = hidden;
        hidden += FHidden[k].end - FHidden[k].start;
    }
}

std::size_t TTreeRows::rangeAtOrAfter(std::size_t pos) const {
    const auto it =
        std::upper_bound(FHidden.begin(), FHidden.end(), pos,
                         [](std::size_t pos, const Hidden& h) { return pos < std::size_t{h.end}; });
    return static_cast<std::size_t>(it - FHidden.begin());
}

} // namespace halvo::jsonview

// Visible rows of a tree. The ranges in FHidden are sorted, disjoint and never nested: a
// collapsed node below another collapsed node has no range of its own, since its parent's
// range already covers it; expanding the parent brings its range back.
#include "halvo/jsonview/tree_rows.h"

#include <algorithm>
#include <cassert>

void TTreeRows::Reset() {
    std::vector<std::uint8_t>().swap(FExpanded);
    std::vector<Hidden>().swap(FHidden);
    FStale = true;
}

void TTreeRows::NodesAdded() {
    FStale = true;
}

bool TTreeRows::Collapsible(std::size_t Pos) const {
    return FStore.At(FStore.IdAtDepthFirst(Pos)).childCount > 0;
}

bool TTreeRows::IsExpanded(std::size_t Pos) const {
    assert(Pos < FStore.Count());
    return ExpandedById(FStore.IdAtDepthFirst(Pos));
}

void TTreeRows::SetExpanded(std::size_t Pos, bool Expanded) {
    assert(Pos < FStore.Count());
    const std::uint32_t id = FStore.IdAtDepthFirst(Pos);
    if (ExpandedById(id) == Expanded)
        return;
    if (FExpanded.size() <= id)
        FExpanded.resize(FStore.Count() + 1, 0);
    FExpanded[id] = Expanded ? 1 : 0;
    if (FStale || !Collapsible(Pos))
        return;
    const std::size_t at = RangeAtOrAfter(Pos);
    if (at < FHidden.size() && FHidden[at].start <= Pos)
        return; // hidden itself: its ancestor's range stays as it is
    const std::size_t start = Pos + 1;
    const std::size_t end = FStore.DepthFirstEnd(Pos);
    const auto first = FHidden.begin() + static_cast<std::ptrdiff_t>(RangeAtOrAfter(start));
    if (!Expanded) {
        auto last = first;
        while (last != FHidden.end() && last->start < end)
            ++last;
        const auto k = FHidden.erase(first, last) - FHidden.begin();
        FHidden.insert(FHidden.begin() + k, Hidden{static_cast<std::uint32_t>(start),
                                                   static_cast<std::uint32_t>(end), 0});
        Recount(static_cast<std::size_t>(k));
    } else {
        assert(first != FHidden.end() && first->start == start);
        const auto k = FHidden.erase(first) - FHidden.begin();
        std::vector<Hidden> inner;
        CollectHidden(start, end, inner);
        FHidden.insert(FHidden.begin() + k, inner.begin(), inner.end());
        Recount(static_cast<std::size_t>(k));
    }
}

void TTreeRows::ExpandSubtree(std::size_t Pos) {
    assert(Pos < FStore.Count());
    const std::size_t end = FStore.DepthFirstEnd(Pos);
    if (FExpanded.size() < FStore.Count() + 1)
        FExpanded.resize(FStore.Count() + 1, 0);
    for (std::size_t p = Pos; p < end; ++p)
        FExpanded[FStore.IdAtDepthFirst(p)] = 1;
    if (FStale)
        return;
    const std::size_t at = RangeAtOrAfter(Pos);
    if (at < FHidden.size() && FHidden[at].start <= Pos)
        return;
    auto last = FHidden.begin() + static_cast<std::ptrdiff_t>(at);
    while (last != FHidden.end() && last->start < end)
        ++last;
    FHidden.erase(FHidden.begin() + static_cast<std::ptrdiff_t>(at), last);
    Recount(at);
}

void TTreeRows::ExpandAll() {
    FExpanded.assign(FStore.Count() + 1, 1);
    FHidden.clear();
    FStale = false;
}

void TTreeRows::CollapseAll() {
    FExpanded.assign(FStore.Count() + 1, 0);
    const auto& root = FStore.At(TTreeNodeStore::kRootId);
    for (std::uint32_t i = 0; i < root.childCount; ++i)
        FExpanded[FStore.ChildOf(TTreeNodeStore::kRootId, i)] = 1;
    // Built on the next query, from the top-level nodes' children only.
    FStale = true;
}

std::size_t TTreeRows::RowCount() const {
    Sync();
    if (FHidden.empty())
        return FStore.Count();
    const Hidden& last = FHidden.back();
    return FStore.Count() - (std::size_t{last.hiddenBefore} + (last.end - last.start));
}

std::size_t TTreeRows::PositionOfRow(std::size_t Row) const {
    Sync();
    // Rows shown before range k: its start less what the ranges before it hide. That count
    // grows strictly from range to range, since a shown node separates any two ranges.
    const auto after =
        std::upper_bound(FHidden.begin(), FHidden.end(), Row, [](std::size_t row, const Hidden& h) {
            return row < h.start - std::size_t{h.hiddenBefore};
        });
    std::size_t hidden = 0;
    if (after != FHidden.begin()) {
        const Hidden& h = *(after - 1);
        hidden = std::size_t{h.hiddenBefore} + (h.end - h.start);
    }
    assert(Row + hidden < FStore.Count());
    return Row + hidden;
}

std::size_t TTreeRows::RowOfPosition(std::size_t Pos) const {
    Sync();
    const std::size_t at = RangeAtOrAfter(Pos);
    if (at < FHidden.size()) {
        if (FHidden[at].start <= Pos)
            return npos;
        return Pos - FHidden[at].hiddenBefore;
    }
    if (FHidden.empty())
        return Pos;
    const Hidden& last = FHidden.back();
    return Pos - (std::size_t{last.hiddenBefore} + (last.end - last.start));
}

std::size_t TTreeRows::NextShown(std::size_t Pos) const {
    // From a shown node, the next position is shown too unless the node hides its subtree:
    // every ancestor of that next node is an ancestor of this one, or this one itself.
    if (Collapsible(Pos) && !IsExpanded(Pos))
        return FStore.DepthFirstEnd(Pos);
    return Pos + 1;
}

std::size_t TTreeRows::MemoryBytes() const {
    return FExpanded.capacity() + FHidden.capacity() * sizeof(Hidden);
}

void TTreeRows::Sync() const {
    if (!FStale)
        return;
    FHidden.clear();
    CollectHidden(0, FStore.Count(), FHidden);
    Recount(0);
    FStale = false;
}

void TTreeRows::CollectHidden(std::size_t From, std::size_t To, std::vector<Hidden>& Out) const {
    std::size_t pos = From;
    while (pos < To) {
        if (Collapsible(pos) && !IsExpanded(pos)) {
            const std::size_t end = FStore.DepthFirstEnd(pos);
            Out.push_back(
                Hidden{static_cast<std::uint32_t>(pos + 1), static_cast<std::uint32_t>(end), 0});
            pos = end;
        } else {
            ++pos;
        }
    }
}

void TTreeRows::Recount(std::size_t FromRange) const {
    std::uint32_t hidden = 0;
    if (FromRange > 0) {
        const Hidden& h = FHidden[FromRange - 1];
        hidden = h.hiddenBefore + (h.end - h.start);
    }
    for (std::size_t k = FromRange; k < FHidden.size(); ++k) {
        FHidden[k].hiddenBefore = hidden;
        hidden += FHidden[k].end - FHidden[k].start;
    }
}

std::size_t TTreeRows::RangeAtOrAfter(std::size_t Pos) const {
    const auto it =
        std::upper_bound(FHidden.begin(), FHidden.end(), Pos,
                         [](std::size_t pos, const Hidden& h) { return pos < std::size_t{h.end}; });
    return static_cast<std::size_t>(it - FHidden.begin());
}

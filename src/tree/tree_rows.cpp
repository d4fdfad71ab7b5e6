// Visible rows of a tree. The ranges in FHidden are sorted, disjoint and never nested: a
// collapsed node below another collapsed node has no range of its own, since its parent's
// range already covers it; expanding the parent brings its range back.
#include "halvo/tree/tree_rows.h"

#include <algorithm>
#include <cassert>

namespace halvo::tree {

void TTreeRows::reset() {
    showAll();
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

void TTreeRows::showOnly(const std::vector<std::uint32_t>& positions) {
    std::vector<std::uint32_t> rows;
    rows.reserve(positions.size());
    std::vector<std::uint32_t> up;
    for (const std::uint32_t pos : positions) {
        assert(pos < FStore->Count());
        if (!rows.empty() && pos <= rows.back())
            continue;
        // An ancestor at or before the last row taken holds that row too (a subtree is one run
        // of positions), so it was taken with it: the walk stops there.
        up.clear();
        std::size_t at = pos;
        for (;;) {
            up.push_back(static_cast<std::uint32_t>(at));
            const std::uint32_t parent = FStore->parentOf(FStore->idAtDepthFirst(at));
            if (parent == TTreeSource::kRootId)
                break;
            at = FStore->depthFirstIndexOf(parent);
            if (!rows.empty() && at <= rows.back())
                break;
        }
        rows.insert(rows.end(), up.rbegin(), up.rend());
    }
    FFilter = std::move(rows);
    FFiltered = true;
}

bool TTreeRows::showsChildren(std::size_t pos) const {
    if (!FFiltered)
        return isExpanded(pos);
    const auto next = std::upper_bound(FFilter.begin(), FFilter.end(), pos);
    return next != FFilter.end() && *next < FStore->depthFirstEnd(pos);
}

void TTreeRows::expandToLevel(std::uint32_t level) {
    FExpanded.assign(FStore->Count() + 1, 0);
    FExpandedBelow = 0;
    // The ends of the open subtrees that hold pos: their number is pos's level.
    std::vector<std::size_t> ends;
    std::size_t pos = 0;
    while (pos < FStore->Count()) {
        while (!ends.empty() && ends.back() <= pos)
            ends.pop_back();
        if (ends.size() >= level) {
            pos = FStore->depthFirstEnd(pos); // shown or not, nothing below it is expanded
            continue;
        }
        const std::uint32_t id = FStore->idAtDepthFirst(pos);
        FExpanded[id] = 1;
        if (FStore->childCountOf(id) > 0)
            ends.push_back(FStore->depthFirstEnd(pos));
        ++pos;
    }
    FStale = true;
}

std::size_t TTreeRows::RowCount() const {
    if (FFiltered)
        return FFilter.size();
    sync();
    if (FHidden.empty())
        return FStore->Count();
    const Hidden& last = FHidden.back();
    return FStore->Count() - (std::size_t{last.hiddenBefore} + (last.end - last.start));
}

std::size_t TTreeRows::positionOfRow(std::size_t row) const {
    if (FFiltered) {
        assert(row < FFilter.size());
        return FFilter[row];
    }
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
    if (FFiltered) {
        const auto at = std::lower_bound(FFilter.begin(), FFilter.end(), pos);
        return at != FFilter.end() && *at == pos ? static_cast<std::size_t>(at - FFilter.begin())
                                                 : kNpos;
    }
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
    if (FFiltered) {
        const auto next = std::upper_bound(FFilter.begin(), FFilter.end(), pos);
        return next == FFilter.end() ? FStore->Count() : *next;
    }
    // From a shown node, the next position is shown too unless the node hides its subtree:
    // every ancestor of that next node is an ancestor of this one, or this one itself.
    if (collapsible(pos) && !isExpanded(pos))
        return FStore->depthFirstEnd(pos);
    return pos + 1;
}

std::size_t TTreeRows::memoryBytes() const {
    return FExpanded.capacity() + FHidden.capacity() * sizeof(Hidden) +
           FFilter.capacity() * sizeof(std::uint32_t);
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

} // namespace halvo::tree

/*
 * Checks the list of visible tree rows against a slow computation straight from the definition.
 * The random tests build trees from fixed seeds, naiveRows asks only which nodes are expanded and
 * walks each node's ancestors, and expectRows compares the row list with that result in both
 * directions, from row to position and back. The rows object refers to the store it was made for,
 * so the store has to outlive it, and nodes added later are reported to it. Positions are
 * depth-first places in the store; rows are places among the nodes shown.
 */
#include "halvo/tree/tree_rows.h"

#include "halvo/tree/tree_node_store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using halvo::tree::TTreeNodeStore;
using halvo::tree::TTreeRows;

namespace {

// A tree of about Nodes nodes with random shape; in order or not, the store must read the same.
TTreeNodeStore randomTree(std::mt19937& rng, std::size_t nodes, bool inOrder) {
    TTreeNodeStore s;
    // The list starts with the store's own root, so even the first node has a parent to pick.
    std::vector<std::uint32_t> ids{TTreeNodeStore::kRootId};
    for (std::size_t i = 0; i < nodes; ++i) {
        std::uint32_t parent;
        if (inOrder) {
            // Depth-first creation: the parent is the last node or one of its ancestors.
            std::uint32_t p = ids.back();
            // Goes up 0 to 2 steps and stops at the root: from a last node at level 2, two steps
            // make a level 0 node the parent, and the new node gets level 1.
            for (int up = static_cast<int>(rng() % 3); up > 0 && p != TTreeNodeStore::kRootId; --up)
                p = s.at(p).parent;
            parent = p;
        } else {
            parent = ids[rng() % ids.size()];
        }
        ids.push_back(s.AddChild(parent, u"n"));
    }
    return s;
}

// What a row list must be, from the definition: every node whose ancestors are all expanded,
// in depth-first order.
std::vector<std::size_t> naiveRows(const TTreeNodeStore& s, const TTreeRows& rows) {
    std::vector<std::size_t> out;
    for (std::size_t pos = 0; pos < s.Count(); ++pos) {
        bool shown = true;
        // Only ancestors count: a collapsed node is still shown itself, while one collapsed
        // ancestor at any height is enough to hide a node.
        for (std::uint32_t p = s.at(s.idAtDepthFirst(pos)).parent; p != TTreeNodeStore::kRootId;
             p = s.at(p).parent)
            shown = shown && rows.isExpanded(s.depthFirstIndexOf(p));
        if (shown)
            out.push_back(pos);
    }
    return out;
}

void expectRows(const TTreeNodeStore& s, const TTreeRows& rows) {
    const std::vector<std::size_t> expected = naiveRows(s, rows);
    ASSERT_EQ(rows.RowCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(rows.positionOfRow(r), expected[r]) << "row " << r;
        ASSERT_EQ(rows.rowOfPosition(expected[r]), r) << "row " << r;
        if (r > 0) {
            ASSERT_EQ(rows.nextShown(expected[r - 1]), expected[r]) << "row " << r;
        }
    }
    // The shown positions have been matched to their rows above, so if the number without a row is
    // also right, no hidden node claims one.
    std::size_t hidden = 0;
    for (std::size_t pos = 0; pos < s.Count(); ++pos)
        hidden += rows.rowOfPosition(pos) == TTreeRows::kNpos ? 1 : 0;
    EXPECT_EQ(hidden, s.Count() - expected.size());
}

TEST(TreeRows, EverythingExpandedNeedsNoTable) {
    std::mt19937 rng(7);
    const TTreeNodeStore s = randomTree(rng, 2000, true);
    TTreeRows rows(s);
    rows.expandAll();
    EXPECT_EQ(rows.RowCount(), s.Count());
    for (std::size_t r = 0; r < s.Count(); r += 97)
        EXPECT_EQ(rows.positionOfRow(r), r);
    // One byte of state per node and nothing per row.
    EXPECT_LE(rows.memoryBytes(), s.Count() + 1);
}

TEST(TreeRows, NewNodesStartCollapsed) {
    TTreeNodeStore s;
    const auto a = s.AddChild(TTreeNodeStore::kRootId, u"a");
    s.AddChild(a, u"a0");
    TTreeRows rows(s);
    rows.reset();
    EXPECT_EQ(rows.RowCount(), 1u);
    rows.setExpanded(0, true);
    EXPECT_EQ(rows.RowCount(), 2u);
    const auto a1 = s.AddChild(a, u"a1");
    s.AddChild(a1, u"a10");
    rows.nodesAdded();
    // The parent a was open, so a0 and a1 show; a1 starts closed and hides a10. The call to
    // nodesAdded comes after the additions and before the rows are read.
    EXPECT_EQ(rows.RowCount(), 3u);
    EXPECT_FALSE(rows.isExpanded(2));
}

TEST(TreeRows, CollapseAllKeepsTheTopLevelOpen) {
    TTreeNodeStore s;
    const auto a = s.AddChild(TTreeNodeStore::kRootId, u"a");
    const auto a0 = s.AddChild(a, u"a0");
    s.AddChild(a0, u"a00");
    s.AddChild(a, u"a1");
    const auto b = s.AddChild(TTreeNodeStore::kRootId, u"b");
    s.AddChild(b, u"b0");
    TTreeRows rows(s);
    rows.expandAll();
    rows.collapseAll();
    // a, a0, a1, b, b0
    ASSERT_EQ(rows.RowCount(), 5u);
    // Position 2 is a00, hidden because a0 is closed while a and b stay open.
    const std::size_t expected[] = {0, 1, 3, 4, 5};
    for (std::size_t r = 0; r < 5; ++r)
        EXPECT_EQ(rows.positionOfRow(r), expected[r]);
    rows.expandSubtree(0);
    EXPECT_EQ(rows.RowCount(), 6u);
}

// Random collapses, expansions and subtree expansions, some of them on hidden nodes, each
// checked against the definition.
class TreeRowsRandom : public testing::TestWithParam<bool> {};

TEST_P(TreeRowsRandom, MatchesTheDefinitionAfterEveryChange) {
    std::mt19937 rng(GetParam() ? 11 : 12);
    const TTreeNodeStore s = randomTree(rng, 3000, GetParam());
    TTreeRows rows(s);
    rows.expandAll();
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const std::size_t pos = rng() % s.Count();
        // One case in eight opens a subtree, three open a node and the remaining four close one,
        // so open and closed nodes stay mixed.
        switch (rng() % 8) {
        case 0:
            rows.expandSubtree(pos);
            break;
        case 1:
        case 2:
        case 3:
            rows.setExpanded(pos, true);
            break;
        default:
            rows.setExpanded(pos, false);
            break;
        }
        if (step == 150)
            rows.collapseAll();
        expectRows(s, rows);
        // A failed ASSERT in expectRows leaves only that function, so the loop has to be ended
        // here.
        if (HasFatalFailure())
            return;
    }
}

// Only some rows: the matches and their ancestors, whatever is collapsed, and the rows as they
// were once the filter goes.
TEST_P(TreeRowsRandom, FilterShowsMatchesAndAncestorsThenAllAgain) {
    std::mt19937 rng(GetParam() ? 21 : 22);
    const TTreeNodeStore s = randomTree(rng, 3000, GetParam());
    TTreeRows rows(s);
    rows.expandAll();
    for (int i = 0; i < 60; ++i)
        rows.setExpanded(rng() % s.Count(), false);
    const std::vector<std::size_t> before = naiveRows(s, rows);
    const struct {
        const char* name;
        std::size_t every; // a match every so many positions; 0 for none
    } cases[] = {{"none", 0}, {"few", 701}, {"many", 7}, {"all", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> matches;
        std::vector<bool> expected(s.Count(), false);
        // With every at 0 the loop does not run at all, which also keeps the remainder below from
        // dividing by zero. Otherwise a node matches by chance: 701 gives about 4 of 3000, and 1
        // gives all.
        for (std::size_t pos = 0; c.every && pos < s.Count(); ++pos) {
            if (rng() % c.every != 0)
                continue;
            matches.push_back(static_cast<std::uint32_t>(pos));
            for (std::uint32_t id = s.idAtDepthFirst(pos); id != TTreeNodeStore::kRootId;
                 id = s.at(id).parent)
                expected[s.depthFirstIndexOf(id)] = true;
        }
        rows.showOnly(matches);
        ASSERT_TRUE(rows.filtered());
        std::size_t row = 0;
        std::size_t previous = TTreeRows::kNpos;
        for (std::size_t pos = 0; pos < s.Count(); ++pos) {
            if (!expected[pos]) {
                ASSERT_EQ(rows.rowOfPosition(pos), TTreeRows::kNpos) << pos;
                continue;
            }
            ASSERT_EQ(rows.positionOfRow(row), pos) << row;
            ASSERT_EQ(rows.rowOfPosition(pos), row) << pos;
            if (previous != TTreeRows::kNpos) {
                ASSERT_EQ(rows.nextShown(previous), pos);
                // The indicator shows the row below as a child when it is one.
                ASSERT_EQ(rows.showsChildren(previous), pos < s.depthFirstEnd(previous));
            }
            previous = pos;
            ++row;
        }
        ASSERT_EQ(rows.RowCount(), row);
        if (previous != TTreeRows::kNpos) {
            // After the last shown row nextShown gives the node count, not kNpos.
            EXPECT_EQ(rows.nextShown(previous), s.Count());
            EXPECT_FALSE(rows.showsChildren(previous));
        }
        rows.showAll();
        EXPECT_FALSE(rows.filtered());
        // The filter has not touched the expanded states, so the definition gives the same rows as
        // before it.
        EXPECT_EQ(naiveRows(s, rows), before);
        expectRows(s, rows);
    }
}

// Expanding to a level: the nodes above it open, the rest closed, whatever was open before.
TEST_P(TreeRowsRandom, ExpandToLevelOpensTheNodesAboveIt) {
    std::mt19937 rng(GetParam() ? 31 : 32);
    const TTreeNodeStore s = randomTree(rng, 3000, GetParam());
    TTreeRows rows(s);
    rows.expandAll();
    for (std::uint32_t level : {0u, 1u, 2u, 3u, 5u, 1000u, 1u}) {
        SCOPED_TRACE(level);
        rows.setExpanded(rng() % s.Count(), false);
        rows.expandToLevel(level);
        for (std::size_t pos = 0; pos < s.Count(); ++pos) {
            const std::uint32_t id = s.idAtDepthFirst(pos);
            // Nodes without children are left out, as their state hides nothing. For level 2,
            // parents at levels 0 and 1 must be open and deeper ones closed.
            if (s.childCountOf(id) > 0) {
                ASSERT_EQ(rows.isExpanded(pos), s.levelOf(id) < level) << pos;
            }
        }
        expectRows(s, rows);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, TreeRowsRandom, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name.
                             return std::string(info.param ? "DepthFirst" : "OutOfOrder");
                         });

} // namespace

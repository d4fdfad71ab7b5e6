/*
 * Builds small trees by hand and checks that a node store reads them in depth-first order,
 * whatever order the nodes were added in. Ids come from AddChild and stay valid while nodes are
 * added; positions belong to the depth-first order and shift when a node goes in before them. The
 * tests therefore hold on to ids and look positions up afresh.
 */
#include "halvo/tree/tree_node_store.h"

#include <gtest/gtest.h>

#include <string>

using halvo::tree::TTreeNodeStore;

namespace {

std::u16string textAt(const TTreeNodeStore& s, std::size_t depthFirst) {
    return std::u16string(s.textOf(s.idAtDepthFirst(depthFirst)));
}

TEST(TreeNodeStore, NodesAddedOutOfOrderReadDepthFirst) {
    TTreeNodeStore s;
    const auto a = s.AddChild(TTreeNodeStore::kRootId, u"a");
    const auto b = s.AddChild(TTreeNodeStore::kRootId, u"b");
    s.AddChild(a, u"a0"); // a's list must move: b's id was stored after it
    const auto b0 = s.AddChild(b, u"b0");
    s.AddChild(a, u"a1");
    s.AddChild(b0, u"b00");
    s.AddChild(a, u"a2");
    ASSERT_EQ(s.Count(), 7u);
    const std::u16string order[] = {u"a", u"a0", u"a1", u"a2", u"b", u"b0", u"b00"};
    // Top-level nodes have level 0: the store's own root is not counted.
    const std::uint32_t levels[] = {0, 1, 1, 1, 0, 1, 2};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textAt(s, i), order[i]);
        EXPECT_EQ(s.at(s.idAtDepthFirst(i)).level, levels[i]);
    }
    EXPECT_EQ(s.at(a).childCount, 3u);
    EXPECT_EQ(s.textOf(s.childOf(a, 2)), u"a2");
    EXPECT_EQ(s.at(s.childOf(a, 2)).row, 2u);
    EXPECT_EQ(s.at(s.childOf(a, 2)).parent, a);
}

TEST(TreeNodeStore, ManyChildrenAlternatingBetweenParents) {
    TTreeNodeStore s;
    const auto a = s.AddChild(TTreeNodeStore::kRootId, u"a");
    const auto b = s.AddChild(TTreeNodeStore::kRootId, u"b");
    // The additions alternate, so both lists of children keep growing past each other. In
    // depth-first order b still ends up at position 1001, after a and its 1000 children.
    for (int i = 0; i < 1000; ++i) {
        s.AddChild(a, std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
        s.AddChild(b, u"x");
    }
    ASSERT_EQ(s.at(a).childCount, 1000u);
    for (std::uint32_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(s.textOf(s.childOf(a, i)),
                  std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
        EXPECT_EQ(s.at(s.childOf(b, i)).row, i);
    }
    EXPECT_EQ(textAt(s, 1001), u"b");
}

TEST(TreeNodeStore, DepthFirstPositionsAndSubtreeEnds) {
    // The same tree built in depth-first order and out of it.
    struct Build {
        const char* name;
        bool inOrder;
    };
    for (const Build& b : {Build{"in order", true}, Build{"out of order", false}}) {
        SCOPED_TRACE(b.name);
        TTreeNodeStore s;
        const auto a = s.AddChild(TTreeNodeStore::kRootId, u"a");
        std::uint32_t bId;
        if (b.inOrder) {
            const auto a0 = s.AddChild(a, u"a0");
            s.AddChild(a0, u"a00");
            s.AddChild(a, u"a1");
            bId = s.AddChild(TTreeNodeStore::kRootId, u"b");
        } else {
            bId = s.AddChild(TTreeNodeStore::kRootId, u"b");
            const auto a0 = s.AddChild(a, u"a0");
            s.AddChild(a, u"a1");
            s.AddChild(a0, u"a00");
        }
        s.AddChild(bId, u"b0");
        // a a0 a00 a1 b b0
        const std::u16string order[] = {u"a", u"a0", u"a00", u"a1", u"b", u"b0"};
        // An end is one past the last node of the subtree, so a0 at 1 with a00 at 2 ends at 3, and
        // a leaf ends right after itself.
        const std::size_t ends[] = {4, 3, 3, 4, 6, 6};
        ASSERT_EQ(s.Count(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(textAt(s, i), order[i]);
            EXPECT_EQ(s.depthFirstIndexOf(s.idAtDepthFirst(i)), i);
            EXPECT_EQ(s.depthFirstEnd(i), ends[i]);
        }
        // A change forgets what was derived.
        s.AddChild(a, u"a2");
        // The new node becomes a's last child at position 4, which moves a's end from 4 to 5 and b
        // from 4 to 5. The reads in the loop above matter: they give the store something derived
        // that could go stale.
        EXPECT_EQ(s.depthFirstEnd(0), 5u);
        EXPECT_EQ(textAt(s, 4), u"a2");
        EXPECT_EQ(s.depthFirstIndexOf(bId), 5u);
    }
}

TEST(TreeNodeStore, ClearLeavesOnlyTheInvisibleRoot) {
    TTreeNodeStore s;
    s.AddChild(s.AddChild(TTreeNodeStore::kRootId, u"a"), u"b");
    s.Clear();
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_EQ(s.at(TTreeNodeStore::kRootId).childCount, 0u);
    // A cleared store takes new nodes again, and they start from level 0.
    const auto c = s.AddChild(TTreeNodeStore::kRootId, u"c");
    EXPECT_EQ(textAt(s, 0), u"c");
    EXPECT_EQ(s.at(c).level, 0u);
}

} // namespace

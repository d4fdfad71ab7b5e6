/*
 * Exercises the node list apart from the tree view: adding nodes, reading them back through
 * handles or depth-first indexes, notifying an observer, switching a widget's painting off and on,
 * and cutting long texts. A handle keeps naming its node while later additions shift that node's
 * index. The widget and the observer are both optional, and several tests pass neither.
 */
#include "halvo/jsonview/tree_nodes.h"

#include "halvo/tree/tree_node_store.h"

#include <QWidget>

#include <gtest/gtest.h>

using halvo::jsonview::TTreeNode;
using halvo::jsonview::TTreeNodesObserver;
using halvo::tree::TTreeNodeStore;

namespace {

// Counts the two kinds of notice apart, so a test can tell a single addition from a replacement of
// the whole content.
struct CountingObserver : TTreeNodesObserver {
    int resets = 0;
    int added = 0;
    void nodesReset() override { ++resets; }
    void nodesAdded() override { ++added; }
};

TEST(TreeNodes, AddedNodesReadBackByHandleAndDepthFirstIndex) {
    TTreeNodes nodes(nullptr);
    const TTreeNode a = nodes.AddChild(nullptr, "a");
    const TTreeNode b = nodes.AddChild(nullptr, "b");
    // Added after b but under a, so it comes before b in index order. The calls run a, b, a0, b0,
    // a00; the indexes run a, a0, a00, b, b0.
    const TTreeNode a0 = nodes.AddChild(a, QString::fromUtf16(u"\u0627 0"));
    nodes.AddChild(b, "b0");
    nodes.AddChild(a0, "a00");
    ASSERT_EQ(nodes.Count(), 5);
    const QString texts[] = {"a", QString::fromUtf16(u"\u0627 0"), "a00", "b", "b0"};
    const int levels[] = {0, 1, 2, 0, 1};
    // Direct children only: a has 1, although two nodes lie below it.
    const int children[] = {1, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes.text(i), texts[i]);
        EXPECT_EQ(nodes.level(i), levels[i]);
        EXPECT_EQ(nodes.childCount(i), children[i]);
        EXPECT_EQ(nodes.item(i).absoluteIndex(), i);
    }
    EXPECT_EQ(a0.parent(), a);
    EXPECT_FALSE(a.parent());
    EXPECT_EQ(a.item(0), a0);
    EXPECT_EQ(nodes.topCount(), 2);
    EXPECT_EQ(nodes.topItem(1), b);
    // The subtree of a fills 0 to 2, so b has moved from 1 to 3 and its handle still finds it.
    EXPECT_EQ(b.absoluteIndex(), 3);
}

TEST(TreeNodes, HandlesRoundTripThroughAbsoluteIndexes) {
    TTreeNodes nodes(nullptr);
    TTreeNode parent = nodes.AddChild(nullptr, "root");
    for (int i = 0; i < 100; ++i)
        nodes.AddChild(parent, QString::number(i));
    EXPECT_EQ(parent.Count(), 100);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const TTreeNode child = parent.item(i);
        EXPECT_EQ(child.parent(), parent);
        EXPECT_EQ(child.text(), QString::number(i));
        EXPECT_EQ(nodes.item(child.absoluteIndex()), child);
    }
}

TEST(TreeNodes, ObserverHearsOfEveryChange) {
    CountingObserver observer;
    TTreeNodes nodes(nullptr, &observer);
    const TTreeNode a = nodes.AddChild(nullptr, "a");
    nodes.AddChild(a, "x");
    nodes.AddChild(a, "y");
    EXPECT_EQ(observer.added, 3);
    EXPECT_EQ(observer.resets, 0);
    nodes.Clear();
    EXPECT_EQ(observer.resets, 1);
    // Filled apart from the list, so the addition to it is not reported; assign then takes the
    // store over whole and reports one reset, the second after Clear.
    TTreeNodeStore store;
    store.AddChild(TTreeNodeStore::kRootId, u"z");
    nodes.assign(std::move(store));
    EXPECT_EQ(observer.resets, 2);
    EXPECT_EQ(nodes.text(0), "z");
}

TEST(TreeNodes, ClearRemovesEverything) {
    TTreeNodes nodes(nullptr);
    nodes.AddChild(nodes.AddChild(nullptr, "a"), "b");
    nodes.Clear();
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_EQ(nodes.topCount(), 0);
}

TEST(TreeNodes, UpdateBracketNestsAndRestoresPainting) {
    QWidget view;
    TTreeNodes nodes(&view);
    nodes.BeginUpdate();
    nodes.BeginUpdate();
    EXPECT_FALSE(view.updatesEnabled());
    // Closes the inner bracket; painting comes back with the outer one.
    nodes.EndUpdate();
    EXPECT_FALSE(view.updatesEnabled());
    EXPECT_TRUE(nodes.isUpdating());
    nodes.EndUpdate();
    EXPECT_TRUE(view.updatesEnabled());
    EXPECT_FALSE(nodes.isUpdating());
}

// A view reads only the start of a long text: the cut is marked with U+2026 and never splits a
// surrogate pair.
TEST(TreeNodes, TextStartIsTheTextUpToTheBoundThenAnEllipsis) {
    TTreeNodes nodes(nullptr);
    nodes.AddChild(nullptr, "abcdef");
    // U+1F600 takes two UTF-16 units, so this text is 5 units long: a, b, the pair and c.
    nodes.AddChild(nullptr, QString::fromUtf16(u"ab\U0001F600c"));
    // The bound counts UTF-16 units, and the ellipsis comes on top of it: "cut" with bound 3 gives
    // four characters. A bound equal to the length, as in "exact", cuts nothing. In "insidePair" a
    // bound of 3 would fall between the surrogates, so the cut moves back to 2.
    const struct {
        const char* name;
        int node;
        std::size_t bound;
        QString expected;
    } cases[] = {
        {"shorter", 0, 10, "abcdef"},
        {"exact", 0, 6, "abcdef"},
        {"cut", 0, 3, QString::fromUtf16(u"abc\u2026")},
        {"none", 0, 0, QString::fromUtf16(u"\u2026")},
        {"beforePair", 1, 2, QString::fromUtf16(u"ab\u2026")},
        {"insidePair", 1, 3, QString::fromUtf16(u"ab\u2026")},
        {"afterPair", 1, 4, QString::fromUtf16(u"ab\U0001F600\u2026")},
        {"wholeWithPair", 1, 5, QString::fromUtf16(u"ab\U0001F600c")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nodes.textStart(c.node, c.bound), c.expected);
    }
}

} // namespace

#include "halvo/jsonview/tree_nodes.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct CountingObserver : TTreeNodesObserver {
    int resets = 0;
    int added = 0;
    void NodesReset() override { ++resets; }
    void NodesAdded() override { ++added; }
};

TEST(TreeNodes, AddedNodesReadBackByHandleAndDepthFirstIndex) {
    TTreeNodes nodes(nullptr);
    const TTreeNode a = nodes.AddChild(nullptr, "a");
    const TTreeNode b = nodes.AddChild(nullptr, "b");
    const TTreeNode a0 = nodes.AddChild(a, QString::fromUtf16(u"\u0627 0"));
    nodes.AddChild(b, "b0");
    nodes.AddChild(a0, "a00");
    ASSERT_EQ(nodes.Count(), 5);
    const QString texts[] = {"a", QString::fromUtf16(u"\u0627 0"), "a00", "b", "b0"};
    const int levels[] = {0, 1, 2, 0, 1};
    const int children[] = {1, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes.Text(i), texts[i]);
        EXPECT_EQ(nodes.Level(i), levels[i]);
        EXPECT_EQ(nodes.ChildCount(i), children[i]);
        EXPECT_EQ(nodes.Item(i).AbsoluteIndex(), i);
    }
    EXPECT_EQ(a0.Parent(), a);
    EXPECT_FALSE(a.Parent());
    EXPECT_EQ(a.Item(0), a0);
    EXPECT_EQ(nodes.TopCount(), 2);
    EXPECT_EQ(nodes.TopItem(1), b);
    EXPECT_EQ(b.AbsoluteIndex(), 3);
}

TEST(TreeNodes, HandlesRoundTripThroughAbsoluteIndexes) {
    TTreeNodes nodes(nullptr);
    TTreeNode parent = nodes.AddChild(nullptr, "root");
    for (int i = 0; i < 100; ++i)
        nodes.AddChild(parent, QString::number(i));
    EXPECT_EQ(parent.Count(), 100);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const TTreeNode child = parent.Item(i);
        EXPECT_EQ(child.Parent(), parent);
        EXPECT_EQ(child.Text(), QString::number(i));
        EXPECT_EQ(nodes.Item(child.AbsoluteIndex()), child);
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
    TTreeNodeStore store;
    store.AddChild(TTreeNodeStore::kRootId, u"z");
    nodes.Assign(std::move(store));
    EXPECT_EQ(observer.resets, 2);
    EXPECT_EQ(nodes.Text(0), "z");
}

TEST(TreeNodes, ClearRemovesEverything) {
    TTreeNodes nodes(nullptr);
    nodes.AddChild(nodes.AddChild(nullptr, "a"), "b");
    nodes.Clear();
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_EQ(nodes.TopCount(), 0);
}

TEST(TreeNodes, UpdateBracketNestsAndRestoresPainting) {
    QWidget view;
    TTreeNodes nodes(&view);
    nodes.BeginUpdate();
    nodes.BeginUpdate();
    EXPECT_FALSE(view.updatesEnabled());
    nodes.EndUpdate();
    EXPECT_FALSE(view.updatesEnabled());
    EXPECT_TRUE(nodes.IsUpdating());
    nodes.EndUpdate();
    EXPECT_TRUE(view.updatesEnabled());
    EXPECT_FALSE(nodes.IsUpdating());
}

} // namespace

#include "jsonview/tree_nodes.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

TEST(TreeNodes, AddedNodesReadBackByHandleAndDepthFirstIndex) {
    TTreeNodes nodes(nullptr);
    QAbstractItemModelTester tester(&nodes, QAbstractItemModelTester::FailureReportingMode::Fatal);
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
    }
    EXPECT_EQ(a0.Parent(), a);
    EXPECT_FALSE(a.Parent());
    EXPECT_EQ(a.Item(0), a0);
    EXPECT_EQ(nodes.TopCount(), 2);
    EXPECT_EQ(nodes.TopItem(1), b);
}

TEST(TreeNodes, IndexesRoundTripToNodes) {
    TTreeNodes nodes(nullptr);
    TTreeNode parent = nodes.AddChild(nullptr, "root");
    for (int i = 0; i < 100; ++i)
        nodes.AddChild(parent, QString::number(i));
    const QModelIndex top = nodes.index(0, 0);
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(nodes.NodeOf(top), parent);
    EXPECT_EQ(nodes.rowCount(top), 100);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const QModelIndex child = nodes.index(i, 0, top);
        EXPECT_EQ(nodes.parent(child), top);
        EXPECT_EQ(child.data().toString(), QString::number(i));
        EXPECT_EQ(nodes.IndexOf(nodes.NodeOf(child)), child);
    }
    EXPECT_FALSE(nodes.index(100, 0, top).isValid());
    EXPECT_FALSE(nodes.index(0, 1, top).isValid());
}

TEST(TreeNodes, AddChildAnnouncesOneRow) {
    TTreeNodes nodes(nullptr);
    const TTreeNode a = nodes.AddChild(nullptr, "a");
    QSignalSpy inserted(&nodes, &QAbstractItemModel::rowsInserted);
    nodes.AddChild(a, "x");
    nodes.AddChild(a, "y");
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(1).at(0).value<QModelIndex>(), nodes.IndexOf(a));
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
}

TEST(TreeNodes, ClearRemovesEverything) {
    TTreeNodes nodes(nullptr);
    QAbstractItemModelTester tester(&nodes, QAbstractItemModelTester::FailureReportingMode::Fatal);
    nodes.AddChild(nodes.AddChild(nullptr, "a"), "b");
    nodes.Clear();
    EXPECT_EQ(nodes.Count(), 0);
    EXPECT_EQ(nodes.rowCount(), 0);
}

TEST(TreeNodes, UpdateBracketNestsAndRestoresPainting) {
    QTreeView view;
    TTreeNodes nodes(&view);
    view.setModel(&nodes);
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

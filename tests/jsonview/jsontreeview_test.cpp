/*
 * Checks how a document's text becomes nodes, how expanding, collapsing and selecting act on each
 * other, and what happens when a document or a view is destroyed; no window is shown for it. The
 * usual path is setJsonText on a document, then setJSONDocument on a view, which loads the nodes
 * at that moment. A later setJsonText does not reach the nodes by itself; LoadJson fetches it.
 * Nodes are numbered depth first over the whole tree, whereas rows count just those under expanded
 * ancestors, so the two numberings part once something is collapsed.
 */
#include "halvo/jsonview/jsontreeview.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using halvo::jsonview::TTreeNode;

namespace {

// Seven nodes at levels 0, 1, 1, 2, 3, 3, 3: the root, total, items, the element, slug, p and t.
// The indexes 2, 3 and 5 used below are items, the element and p.
const char* const kWorkedExample = R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})";

// Goes by node index and not by row, so nodes under a collapsed parent are included.
QStringList texts(const TJSONTreeView& view) {
    QStringList out;
    for (int i = 0; i < view.Items().Count(); ++i)
        out << view.Items().text(i);
    return out;
}

// Every node with children is expanded.
bool allExpanded(const TJSONTreeView& view) {
    const TTreeNodes& items = view.Items();
    for (int i = 0; i < items.Count(); ++i) {
        const TTreeNode n = items.item(i);
        // Leaves are passed over, as they have nothing to open. An empty tree therefore gives
        // true, which is why callers also check the count or the texts.
        if (n.Count() > 0 && !view.isExpanded(n))
            return false;
    }
    return true;
}

TEST(JsonTreeView, Defaults) {
    TJSONTreeView view;
    EXPECT_EQ(view.JSONDocument(), nullptr);
    EXPECT_TRUE(view.VisibleChildrenCounts());
    EXPECT_FALSE(view.VisibleByteSizes());
    EXPECT_EQ(view.Items().Count(), 0);
    EXPECT_EQ(view.visibleRowCount(), 0);
    // With nothing selected the view returns a handle that tests false, not a node.
    EXPECT_FALSE(view.selected());
    EXPECT_EQ(view.Indent(), 19);
    view.setIndent(12);
    EXPECT_EQ(view.Indent(), 12);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    // The paint tests tell ink from background by this palette role.
    EXPECT_EQ(view.viewport()->backgroundRole(), QPalette::Base);
}

TEST(JsonTreeView, ExpansionOfSingleNodes) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.setJSONDocument(&doc);
    const TTreeNode items = view.Items().item(2);
    const TTreeNode element = view.Items().item(3);
    ASSERT_EQ(view.visibleRowCount(), 7);
    view.collapse(element);
    EXPECT_FALSE(view.isExpanded(element));
    // The element's three members lose their rows: 7 - 3 = 4.
    EXPECT_EQ(view.visibleRowCount(), 4);
    view.collapse(items);
    // The root, total and items remain; the element, itself collapsed already, goes too.
    EXPECT_EQ(view.visibleRowCount(), 3);
    // A node hidden by a collapsed ancestor still exists but has no row, which is reported as -1.
    EXPECT_EQ(view.rowOf(element), -1);
    // Expanding the outer node brings back the inner one as it was left: collapsed.
    view.expand(items);
    EXPECT_EQ(view.visibleRowCount(), 4);
    EXPECT_EQ(view.rowOf(element), 3);
    // Unlike expand, this opens the levels below as well, so the collapsed element is opened
    // again.
    view.expandSubtree(view.Items().item(0));
    EXPECT_EQ(view.visibleRowCount(), 7);
    view.collapseAll();
    EXPECT_TRUE(view.isExpanded(view.Items().item(0))); // the root stays open
    EXPECT_EQ(view.visibleRowCount(), 3);
    view.FullExpand();
    EXPECT_TRUE(allExpanded(view));
}

TEST(JsonTreeView, SelectingAHiddenNodeShowsIt) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.resize(200, 100);
    view.setJSONDocument(&doc);
    view.collapseAll();
    // After collapseAll p is hidden, with both items and the element closed above it.
    const TTreeNode p = view.Items().item(5);
    view.setSelected(p);
    EXPECT_EQ(view.selected(), p);
    // Row and index agree again, which means that every node before p has its row back: the
    // selection opened the ancestors.
    EXPECT_EQ(view.rowOf(p), 5);
    // Collapsing an ancestor moves the current node up to it.
    view.collapse(view.Items().item(2));
    EXPECT_EQ(view.selected(), view.Items().item(2));
    // The handle of a removed node must not survive as the selection.
    view.ClearAll();
    EXPECT_FALSE(view.selected());
}

TEST(JsonTreeView, NodesAddedByHandStartCollapsed) {
    TJSONTreeView view;
    // A null parent adds a node at the top level, so this tree has two roots, a and b.
    const TTreeNode a = view.Items().AddChild(nullptr, "a");
    view.Items().AddChild(a, "a0");
    view.Items().AddChild(nullptr, "b");
    // a0 has no row yet; nodes loaded from a document, by contrast, start expanded.
    EXPECT_EQ(view.visibleRowCount(), 2);
    EXPECT_FALSE(view.isExpanded(a));
    view.expand(a);
    EXPECT_EQ(view.visibleRowCount(), 3);
    // The rows are now a, a0 and b, so b has moved from row 1 to row 2.
    EXPECT_EQ(view.visibleNode(2).text(), "b");
}

// A loaded tree that gets a node by hand keeps its nodes as they were: ids (so handles and the
// current node), texts, expanded states and what the copy commands take from them.
TEST(JsonTreeView, LoadedTreeTakesANodeByHand) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.setJSONDocument(&doc);
    const QStringList before = texts(view);
    const TTreeNode record = view.Items().item(3);
    view.setSelected(view.Items().item(5));
    const QString path = view.selectedPath();
    const QString value = view.selectedValueText();
    EXPECT_EQ(path, "$.items[0].p");
    // The selected p lies inside this record, so the collapse also makes the record the current
    // node.
    view.collapse(record);
    ASSERT_EQ(view.visibleRowCount(), 4);

    // As the root's last child the new node lands at the end of the depth-first order, index 7, so
    // the indexes of the loaded nodes do not move.
    const TTreeNode added = view.Items().AddChild(view.Items().topItem(0), "by hand");
    EXPECT_EQ(texts(view), before + QStringList{"by hand"});
    EXPECT_EQ(added.parent(), view.Items().topItem(0));
    EXPECT_EQ(view.Items().topItem(0).Count(), 3);
    EXPECT_EQ(view.Items().item(3), record);
    EXPECT_FALSE(view.isExpanded(record));
    EXPECT_TRUE(view.isExpanded(view.Items().item(2)));
    EXPECT_EQ(view.selected(), view.Items().item(3)); // moved up when its record collapsed
    QCoreApplication::processEvents();                // the queued row count after adding
    // The root, total, items, the closed record and the new node.
    EXPECT_EQ(view.visibleRowCount(), 5);             // under the expanded root, itself collapsed
    // Path and value are read again for the same node, to show that the link from node to JSON
    // value survived the addition.
    view.setSelected(view.Items().item(5));
    EXPECT_EQ(view.selectedPath(), path);
    EXPECT_EQ(view.selectedValueText(), value);
    view.setSelected(added);
    // A node added by hand stands for no JSON value, so there is no path to give.
    EXPECT_TRUE(view.selectedPath().isEmpty());
}

TEST(JsonTreeView, WorkedExampleLoadsExpanded) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.setJSONDocument(&doc);
    // A container's row ends with the number of its direct children in parentheses; a simple value
    // is shown after its name, strings with their quotes.
    const QStringList expected = {"{} (2)",         "total : 2", "items :  [] (1)", "[0]  {} (3)",
                                  "slug : \"usd\"", "p : \"1\"", "t : \"x\""};
    EXPECT_EQ(texts(view), expected);
    const int levels[] = {0, 1, 1, 2, 3, 3, 3};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(view.Items().level(i), levels[i]) << i;
    EXPECT_TRUE(allExpanded(view));

    view.setVisibleByteSizes(true); // reloads at once
    EXPECT_EQ(view.Items().text(0), "{} (2) (size: 157 bytes)");
    EXPECT_EQ(view.Items().text(2), "items :  [] (1) (size: 120 bytes)");
    EXPECT_EQ(view.Items().text(3), "[0]  {} (3) (size: 85 bytes)");
    EXPECT_TRUE(allExpanded(view));

    // Each switch removes its own suffix; with both off the name and the brackets remain.
    view.setVisibleChildrenCounts(false);
    view.setVisibleByteSizes(false);
    EXPECT_EQ(view.Items().text(0), "{}");
    EXPECT_EQ(view.Items().text(2), "items :  []");
}

TEST(JsonTreeView, CallersBracketWithUpdates) {
    TJSONDocument doc;
    TJSONTreeView view;
    view.setJSONDocument(&doc);
    // Set after the binding, so the view is still empty until LoadJson.
    doc.setJsonText("[[1],{\"a\":{}}]");
    view.Items().BeginUpdate();
    view.LoadJson();
    view.Items().EndUpdate();
    // The root, its inner array, the 1, the object and its member a.
    EXPECT_EQ(view.Items().Count(), 5);
    // An empty container still shows its count, here 0.
    EXPECT_EQ(view.Items().text(4), "a :  {} (0)");
    EXPECT_EQ(view.Items().childCount(4), 0);
    EXPECT_TRUE(view.updatesEnabled());
    EXPECT_TRUE(allExpanded(view));
}

TEST(JsonTreeView, BindingRules) {
    TJSONDocument doc;
    doc.setJsonText("[1]");
    TJSONTreeView view;
    view.setJSONDocument(&doc);
    ASSERT_EQ(view.Items().Count(), 2);

    doc.setJsonText("[1,2,3]");
    view.setJSONDocument(&doc); // the same document: no reload
    // Still the root and one element from the first text.
    EXPECT_EQ(view.Items().Count(), 2);
    view.LoadJson();
    EXPECT_EQ(view.Items().Count(), 4);

    TJSONDocument inactive;
    // A lone bracket does not parse. The view takes the document all the same, and its old nodes
    // go.
    inactive.setJsonText("[");
    view.setJSONDocument(&inactive);
    EXPECT_EQ(view.JSONDocument(), &inactive);
    EXPECT_EQ(view.Items().Count(), 0);

    view.setJSONDocument(&doc);
    // Coming back from another document is a real change of binding, so the nodes load: the root
    // and three elements.
    EXPECT_EQ(view.Items().Count(), 4);
    view.setJSONDocument(nullptr);
    EXPECT_EQ(view.JSONDocument(), nullptr);
    EXPECT_EQ(view.Items().Count(), 0);
    view.LoadJson(); // no document: stays empty
    EXPECT_EQ(view.Items().Count(), 0);
}

TEST(JsonTreeView, SimpleRootGivesOneNodeWithoutChildren) {
    const struct {
        // The number -1.50 must keep its last zero: the row shows it as it was written, not as a
        // converted value.
        const char* json;
        const char* text;
    } cases[] = {{"\"s\"", "\"s\""}, {"-1.50", "-1.50"}, {"false", "false"}, {"null", "null"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        TJSONDocument doc;
        doc.setJsonText(c.json);
        TJSONTreeView view;
        view.setJSONDocument(&doc);
        ASSERT_EQ(view.Items().Count(), 1);
        EXPECT_EQ(view.Items().text(0), c.text);
        EXPECT_EQ(view.Items().childCount(0), 0);
    }
}

TEST(JsonTreeView, NodesOutliveTheRootValue) {
    TJSONDocument doc;
    doc.setJsonText("[\"kept\"]");
    TJSONTreeView view;
    view.setJSONDocument(&doc);
    // Drops the parsed values while the view still holds nodes made from them; the text of a node
    // must not depend on those values.
    doc.setRootValue(nullptr);
    EXPECT_EQ(view.Items().text(1), "[0] \"kept\"");
}

TEST(JsonTreeView, DocumentOfAnotherOwnerDestroyed) {
    QObject otherOwner;
    // Owned by an object that has no tie to the view, so the view has to learn of the deletion
    // from the document itself.
    auto* doc = new TJSONDocument(&otherOwner);
    doc->setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.setJSONDocument(doc);
    ASSERT_EQ(view.Items().Count(), 7);
    // Deleting a QObject also takes it off its parent's list, so otherOwner does not delete it
    // again.
    delete doc;
    EXPECT_EQ(view.JSONDocument(), nullptr);
    EXPECT_EQ(view.Items().Count(), 0);
    // A stale pointer to the deleted document would be followed here.
    view.LoadJson();
    EXPECT_EQ(view.Items().Count(), 0);
}

TEST(JsonTreeView, DocumentOfTheSameOwnerDestroyed) {
    QWidget owner;
    // Document and view are siblings under one parent; the view is left to be deleted by owner.
    auto* doc = new TJSONDocument(&owner);
    auto* view = new TJSONTreeView(&owner);
    doc->setJsonText("{}");
    view->setJSONDocument(doc);
    ASSERT_EQ(view->Items().Count(), 1);
    delete doc;
    EXPECT_EQ(view->JSONDocument(), nullptr);
    EXPECT_EQ(view->Items().Count(), 0);
}

TEST(JsonTreeView, ViewDestroyedBeforeItsDocument) {
    TJSONDocument doc;
    doc.setJsonText("[1]");
    {
        // The inner block ends the view's life while the document it was bound to goes on.
        TJSONTreeView view;
        view.setJSONDocument(&doc);
    }
    doc.setJsonText("[2]"); // nothing may reach the destroyed view
    EXPECT_TRUE(doc.IsActive());
}

TEST(JsonTreeView, DeepestParsableTextLoadsAndExpands) {
    const QString text = QString(halvo::json::kJSONDefaultMaxDepth, '[') +
                         QString(halvo::json::kJSONDefaultMaxDepth, ']');
    TJSONDocument doc;
    doc.setJsonText(text);
    ASSERT_TRUE(doc.IsActive());
    TJSONTreeView view;
    view.resize(300, 200);
    view.setJSONDocument(&doc);
    // Each bracket pair is one array and each array one node, so the count equals the depth. The
    // root is level 0, which puts the innermost at the depth minus one.
    EXPECT_EQ(view.Items().Count(), static_cast<int>(halvo::json::kJSONDefaultMaxDepth));
    EXPECT_EQ(view.Items().level(view.Items().Count() - 1),
              static_cast<int>(halvo::json::kJSONDefaultMaxDepth) - 1);
    EXPECT_TRUE(allExpanded(view));
}

TEST(JsonTreeView, TooDeepTextsLeaveTheViewEmpty) {
    // Both depths lie beyond the parser's limit, so the document stays inactive and the view has
    // nothing to load.
    for (const int depth : {100000, 512000}) {
        SCOPED_TRACE(depth);
        TJSONDocument doc;
        doc.setJsonText(QString(depth, '[') + QString(depth, ']'));
        EXPECT_FALSE(doc.IsActive());
        TJSONTreeView view;
        view.setJSONDocument(&doc);
        EXPECT_EQ(view.Items().Count(), 0);
    }
}

} // namespace

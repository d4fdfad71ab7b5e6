// The view as a user drives it: key presses and mouse clicks, and where the focus goes.
#include "halvo/jsonview/jsontreeview.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using halvo::jsonview::TTreeNode;

namespace {

// Rows, all expanded:
// 0 {} (2)  1 total : 2  2 items :  [] (1)  3 [0]  {} (3)  4 slug : "usd"  5 p : "1"  6 t : "x"
const char* const kWorkedExample = R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})";

struct KeyCase {
    const char* name;
    int startNode; // depth-first index of the current node; -1 for none
    bool collapseAllFirst;
    std::vector<Qt::Key> keys;
    const char16_t* current; // the current node's text afterwards
    int rows;                // rows in sight afterwards
};

TEST(JsonTreeViewKeys, KeysMoveAndFold) {
    const KeyCase cases[] = {
        {"DownWithoutCurrentPicksTheFirstRow", -1, false, {Qt::Key_Down}, u"{} (2)", 7},
        {"DownMovesOneRow", 0, false, {Qt::Key_Down}, u"total : 2", 7},
        {"UpOnTheFirstRowStays", 0, false, {Qt::Key_Up}, u"{} (2)", 7},
        {"DownOnTheLastRowStays", 6, false, {Qt::Key_Down}, u"t : \"x\"", 7},
        {"EndGoesToTheLastRow", 1, false, {Qt::Key_End}, u"t : \"x\"", 7},
        {"HomeGoesToTheFirstRow", 5, false, {Qt::Key_Home}, u"{} (2)", 7},
        {"LeftCollapsesAnExpandedNode", 2, false, {Qt::Key_Left}, u"items :  [] (1)", 3},
        {"LeftOnALeafGoesToTheParent", 4, false, {Qt::Key_Left}, u"[0]  {} (3)", 7},
        {"LeftTwiceCollapsesThenGoesUp",
         3,
         false,
         {Qt::Key_Left, Qt::Key_Left},
         u"items :  [] (1)",
         4},
        {"LeftOnTheRootCollapsesIt", 0, false, {Qt::Key_Left}, u"{} (2)", 1},
        {"LeftOnACollapsedRootStays", 0, false, {Qt::Key_Left, Qt::Key_Left}, u"{} (2)", 1},
        {"RightExpandsACollapsedNode", 2, true, {Qt::Key_Right}, u"items :  [] (1)", 4},
        {"RightOnAnExpandedNodeGoesToItsFirstChild", 2, false, {Qt::Key_Right}, u"[0]  {} (3)", 7},
        {"RightOnALeafStays", 1, false, {Qt::Key_Right}, u"total : 2", 7},
        {"MinusCollapses", 0, false, {Qt::Key_Minus}, u"{} (2)", 1},
        {"PlusExpandsOneLevel", 2, true, {Qt::Key_Plus}, u"items :  [] (1)", 4},
        {"AsteriskExpandsTheWholeSubtree", 0, true, {Qt::Key_Asterisk}, u"{} (2)", 7},
        {"DownStopsOnACollapsedLastNode",
         2,
         false,
         {Qt::Key_Minus, Qt::Key_Down},
         u"items :  [] (1)",
         3},
        {"EndLandsOnACollapsedLastNode",
         3,
         false,
         {Qt::Key_Minus, Qt::Key_Home, Qt::Key_End},
         u"[0]  {} (3)",
         4},
        {"UpFromAChildAfterCollapseAll", 2, true, {Qt::Key_Up, Qt::Key_Up}, u"{} (2)", 3},
    };
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJSONTreeView view;
        view.resize(300, 200);
        view.setJSONDocument(&doc);
        if (c.collapseAllFirst)
            view.collapseAll();
        if (c.startNode >= 0)
            view.setSelected(view.Items().item(c.startNode));
        for (const Qt::Key key : c.keys)
            QTest::keyClick(&view, key);
        ASSERT_TRUE(view.selected());
        EXPECT_EQ(view.selected().text(), QString::fromUtf16(c.current));
        EXPECT_EQ(view.visibleRowCount(), c.rows);
    }
}

TEST(JsonTreeViewKeys, PageKeysMoveByWhatIsInSight) {
    QString json = "[";
    for (int i = 0; i < 500; ++i)
        json += QString::number(i) + (i < 499 ? "," : "]");
    TJSONDocument doc;
    doc.setJsonText(json);
    TJSONTreeView view;
    view.resize(300, 200);
    view.setJSONDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_PageDown);
    // The current row is now the last one wholly in sight.
    const QRect current = view.visualRect(view.selected());
    EXPECT_GT(view.selected().absoluteIndex(), 3);
    EXPECT_GE(current.top(), 0);
    EXPECT_LE(current.bottom(), view.viewport()->height());
    EXPECT_GT(current.bottom() + view.rowHeight(), view.viewport()->height());
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    QTest::keyClick(&view, Qt::Key_PageDown);
    const QRect next = view.visualRect(view.selected());
    EXPECT_LE(next.bottom(), view.viewport()->height());
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.selected().text(), "[499] 499");
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    QTest::keyClick(&view, Qt::Key_PageUp);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.selected().text(), "[] (500)");
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

QPoint branchOf(const TJSONTreeView& view, TTreeNode node) {
    return QPoint(node.level() * view.Indent() + view.Indent() / 2,
                  view.visualRect(node).center().y());
}

QPoint textOf(const TJSONTreeView& view, TTreeNode node) {
    return QPoint((node.level() + 1) * view.Indent() + 10, view.visualRect(node).center().y());
}

TEST(JsonTreeViewMouse, ClickOnTheBranchIndicatorToggles) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.resize(300, 200);
    view.setJSONDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const TTreeNode items = view.Items().item(2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, branchOf(view, items));
    EXPECT_FALSE(view.isExpanded(items));
    EXPECT_EQ(view.visibleRowCount(), 3);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, branchOf(view, items));
    EXPECT_TRUE(view.isExpanded(items));
    EXPECT_EQ(view.visibleRowCount(), 7);
    // A click on a leaf's indicator place only selects it.
    const TTreeNode total = view.Items().item(1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, branchOf(view, total));
    EXPECT_EQ(view.selected(), total);
    EXPECT_EQ(view.visibleRowCount(), 7);
}

TEST(JsonTreeViewMouse, ClickSelectsAndDoubleClickToggles) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.resize(300, 200);
    view.setJSONDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const TTreeNode element = view.Items().item(3);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, textOf(view, element));
    EXPECT_EQ(view.selected(), element);
    EXPECT_TRUE(view.isExpanded(element));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, textOf(view, element));
    EXPECT_FALSE(view.isExpanded(element));
    EXPECT_EQ(view.visibleRowCount(), 4);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, textOf(view, element));
    EXPECT_TRUE(view.isExpanded(element));
    // Below the last row there is no node.
    EXPECT_FALSE(view.nodeAt(QPoint(10, view.rowHeight() * 7 + 1)));
    EXPECT_EQ(view.nodeAt(QPoint(10, view.rowHeight() * 6 + 1)).text(), "t : \"x\"");
}

TEST(JsonTreeViewMouse, WheelAndScrollBarsMoveTheRows) {
    QString json = QString(R"({"wide":"%1","list":[)").arg(QString(300, 'm'));
    for (int i = 0; i < 300; ++i)
        json += QString::number(i) + (i < 299 ? "," : "]}");
    TJSONDocument doc;
    doc.setJsonText(json);
    TJSONTreeView view;
    view.resize(200, 150);
    view.setJSONDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
    // The wide row was painted, so the horizontal range now reaches its end.
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(),
              view.visibleRowCount() - view.viewport()->height() / view.rowHeight());
    const QPoint at(50, 20);
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    const int first = view.verticalScrollBar()->value();
    EXPECT_GT(first, 0);
    EXPECT_EQ(view.nodeAt(QPoint(10, 1)), view.visibleNode(first));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_EQ(
        view.nodeAt(
                QPoint(10, view.rowHeight() * (view.viewport()->height() / view.rowHeight()) - 1))
            .text(),
        "[299] 299");
}

TEST(JsonTreeViewFocus, TabAndShiftTabLeaveTheView) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* view = new TJSONTreeView(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    view->setJSONDocument(&doc);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    ASSERT_TRUE(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Down); // the view takes its own keys meanwhile
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
}

// A big tree folded at random through the view, its rows checked after every change against
// the definition: a node is shown when all its ancestors are expanded.
TEST(JsonTreeViewBig, FoldingKeepsTheRightRows) {
    QString json = "[";
    for (int i = 0; i < 2000; ++i) {
        if (i > 0)
            json += ',';
        json += QString(R"({"id":%1,"tags":["a","b"],"o":{"x":[1,[2,3]]}})").arg(i);
    }
    json += ']';
    TJSONDocument doc;
    doc.setJsonText(json);
    TJSONTreeView view;
    view.resize(300, 200);
    view.setJSONDocument(&doc);
    const TTreeNodes& items = view.Items();
    ASSERT_EQ(items.Count(), 1 + 2000 * 11);
    std::mt19937 rng(5);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const TTreeNode node = items.item(static_cast<int>(rng() % items.Count()));
        switch (rng() % 5) {
        case 0:
            view.expandSubtree(node);
            break;
        case 1:
        case 2:
            view.expand(node);
            break;
        default:
            view.collapse(node);
            break;
        }
        std::vector<int> expected;
        for (int i = 0; i < items.Count(); ++i) {
            bool shown = true;
            for (TTreeNode p = items.item(i).parent(); p && shown; p = p.parent())
                shown = view.isExpanded(p);
            if (shown)
                expected.push_back(i);
        }
        ASSERT_EQ(view.visibleRowCount(), static_cast<int>(expected.size()));
        for (std::size_t r = 0; r < expected.size(); r += 1 + rng() % 7)
            ASSERT_EQ(view.visibleNode(static_cast<int>(r)).absoluteIndex(), expected[r]);
        ASSERT_EQ(view.visibleNode(static_cast<int>(expected.size()) - 1).absoluteIndex(),
                  expected.back());
    }
}

} // namespace

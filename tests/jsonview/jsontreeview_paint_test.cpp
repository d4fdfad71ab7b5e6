// What the view paints, when it paints, and what it tells tooltips and screen readers.
#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using halvo::jsonview::TTreeNode;

namespace {

const char* const kWorkedExample = R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})";

// Rows of the viewport's picture that hold any pixel other than the background.
int paintedRows(TJSONTreeView& view) {
    const QImage image = view.viewport()->grab().toImage();
    const QRgb base = view.palette().color(QPalette::Base).rgb();
    int rows = 0;
    for (int top = 0; top + view.rowHeight() <= image.height(); top += view.rowHeight()) {
        bool ink = false;
        for (int y = top; y < top + view.rowHeight() && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = image.pixel(x, y) != base;
        rows += ink ? 1 : 0;
    }
    return rows;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class JsonTreeViewPaint : public testing::Test {
protected:
    void SetUp() override {
        FDoc.setJsonText(kWorkedExample);
        FView.resize(300, 200);
        FView.setJSONDocument(&FDoc);
        FView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    }
    TJSONDocument FDoc;
    TJSONTreeView FView;
};

TEST_F(JsonTreeViewPaint, PaintsOneRowPerShownNodeOnTheBaseColour) {
    EXPECT_EQ(paintedRows(FView), 7);
    FView.collapse(FView.Items().item(3));
    EXPECT_EQ(paintedRows(FView), 4);
    FView.collapse(FView.Items().item(0));
    EXPECT_EQ(paintedRows(FView), 1);
    FView.ClearAll();
    EXPECT_EQ(paintedRows(FView), 0);
}

TEST_F(JsonTreeViewPaint, BranchIndicatorShowsOnlyForNodesWithChildren) {
    const QImage image = FView.viewport()->grab().toImage();
    const QRgb base = FView.palette().color(QPalette::Base).rgb();
    const auto inkIn = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixel(x, y) != base)
                    return true;
        return false;
    };
    const struct {
        int node;
        bool indicator;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const TTreeNode n = FView.Items().item(c.node);
        const QRect row = FView.visualRect(n);
        const QRect branch(n.level() * FView.Indent(), row.top(), FView.Indent(), row.height());
        EXPECT_EQ(inkIn(branch), c.indicator);
    }
}

TEST_F(JsonTreeViewPaint, CurrentRowIsHighlighted) {
    const TTreeNode total = FView.Items().item(1);
    const QRect row = FView.visualRect(total);
    const QPoint probe(FView.viewport()->width() - 4, row.center().y());
    const QRgb base = FView.palette().color(QPalette::Base).rgb();
    EXPECT_EQ(FView.viewport()->grab().toImage().pixel(probe), base);
    FView.setSelected(total);
    EXPECT_NE(FView.viewport()->grab().toImage().pixel(probe), base);
}

TEST_F(JsonTreeViewPaint, UpdateBracketPaintsOnceAtTheEnd) {
    PaintCounter counter;
    FView.viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    FView.Items().BeginUpdate();
    FView.Items().BeginUpdate();
    FView.LoadJson();
    FView.collapse(FView.Items().item(2));
    FView.FullExpand();
    QCoreApplication::processEvents();
    FView.Items().EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    FView.Items().EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    FView.viewport()->removeEventFilter(&counter);
}

TEST(JsonTreeViewToolTip, ShowsTextsWiderThanTheView) {
    TJSONDocument doc;
    doc.setJsonText(QString(R"({"short":1,"long":"%1"})").arg(QString(200, 'w')));
    TJSONTreeView view;
    view.resize(200, 120);
    view.setJSONDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto ask = [&](int node) {
        const QPoint at = view.visualRect(view.Items().item(node)).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &help);
    };
    ask(1);
    EXPECT_FALSE(QToolTip::isVisible());
    ask(2);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "long : \"" + QString(200, 'w') + "\"");
    QToolTip::hideText();
}

TEST(JsonTreeViewAccessibility, FocusedRowIsNamedByItsText) {
    TJSONDocument doc;
    doc.setJsonText(kWorkedExample);
    TJSONTreeView view;
    view.resize(300, 200);
    view.setJSONDocument(&doc);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    // The focus makes the first row current at once, so that it is seen and read.
    ASSERT_NE(tree->focusChild(), nullptr);
    EXPECT_EQ(tree->focusChild()->text(QAccessible::Name), "{} (2)");
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    QAccessibleInterface* row = tree->focusChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::TreeItem);
    EXPECT_EQ(row->text(QAccessible::Name), "items :  [] (1)");
    EXPECT_TRUE(row->state().focused);
    EXPECT_TRUE(row->state().expanded);
    EXPECT_EQ(row->parent(), tree);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_TRUE(row->state().collapsed);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(tree->focusChild()->text(QAccessible::Name), "total : 2");
}

} // namespace

// What the view offers whoever attaches a find to it, here with no find at all: Ctrl+F and the
// menu's Find... ask for one, a panel at the bottom ends the rows above it while it shows, and
// the rows handed over as marks are painted in their colours until they are taken back.
#include "halvo/jsonview/jsontreeview.h"

#include <QAccessible>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using halvo::jsonview::TRowMarks;

namespace {

class TreePanelTest : public testing::Test {
protected:
    void SetUp() override {
        FDoc.setJsonText(QStringLiteral(R"(["a","b","c","d"])"));
        FView.resize(400, 300);
        FView.setJSONDocument(&FDoc);
        FView.show();
        FView.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
    }

    QColor colourOfRow(const QImage& image, int row) const {
        const QRect r = FView.visualRect(FView.Items().item(row));
        return image.pixelColor(r.right() - 2, r.center().y());
    }

    TJSONDocument FDoc;
    TJSONTreeView FView;
};

TEST_F(TreePanelTest, CtrlFAndTheMenuAskForAFind) {
    QSignalSpy spy(&FView, &TJSONTreeView::findRequested);
    FView.setFocus();
    QTest::keyClick(&FView, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(spy.count(), 1);
    QAction* find = nullptr;
    for (QAction* action : FView.contextMenu()->actions())
        if (action->text() == QStringLiteral("Find..."))
            find = action;
    ASSERT_NE(find, nullptr);
    find->trigger();
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TreePanelTest, PanelEndsTheRowsAboveItWhileItShows) {
    const QRect full = FView.viewport()->geometry();
    auto* panel = new QWidget(&FView);
    panel->setMinimumHeight(30);
    panel->hide();
    FView.setBottomPanel(panel);
    EXPECT_EQ(FView.bottomPanel(), panel);
    EXPECT_EQ(FView.viewport()->geometry(), full); // hidden: no room taken
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&FView);
    ASSERT_NE(tree, nullptr);
    const int rowsOnly = tree->childCount();

    panel->show();
    const QRect rows = FView.viewport()->geometry();
    EXPECT_EQ(rows.height(), full.height() - panel->height());
    EXPECT_EQ(panel->geometry(), QRect(rows.left(), rows.bottom() + 1, rows.width(), 30));
    ASSERT_EQ(tree->childCount(), rowsOnly + 1); // after the rows in sight
    EXPECT_EQ(tree->child(rowsOnly)->object(), panel);

    panel->hide();
    EXPECT_EQ(FView.viewport()->geometry(), full);
    EXPECT_EQ(tree->childCount(), rowsOnly);
}

TEST_F(TreePanelTest, MarkedRowsArePaintedUntilTakenBack) {
    const QColor base = FView.palette().color(QPalette::Base);
    const QColor match(0x10, 0x80, 0x20);
    const QColor current(0x80, 0x10, 0x20);
    TRowMarks marks;
    auto positions = std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{1, 3});
    marks.positions = positions;
    marks.current = 3;
    marks.match = match;
    marks.currentMatch = current;
    marks.text = Qt::white;
    FView.setRowMarks(marks);
    // The view keeps its own share: the caller letting go changes nothing.
    positions.reset();
    marks = {};
    QImage image = FView.viewport()->grab().toImage();
    EXPECT_EQ(colourOfRow(image, 1), match);
    EXPECT_EQ(colourOfRow(image, 3), current);
    EXPECT_EQ(colourOfRow(image, 2), base);

    FView.setRowMarks({});
    image = FView.viewport()->grab().toImage();
    EXPECT_EQ(colourOfRow(image, 1), base);
    EXPECT_EQ(colourOfRow(image, 3), base);
}

} // namespace

// The grid as assistive technology reads it: only the cells in sight are children, the table
// interface still counts every row, the current cell is focused only while the grid has the
// focus, and rates of an earlier call are described so.
#include "halvo/widgets/adv_column_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

using halvo::widgets::TGridColumn;
using halvo::widgets::TGridUpdate;

namespace {

constexpr int kRows = 100'000;

// "Price", by its code points.
const QString kPriceHeader = QString::fromUtf16(u"\u0050\u0072\u0069\u0063\u0065");

QList<TGridColumn> fourColumns() {
    return {{"Col_Row", "Row", 40},
            {"Col_Title", "Title", 120},
            {"Col_Price", kPriceHeader, 80},
            {"Col_Time", "Time", 80}};
}

// Events that the grid tells assistive technology, as the bridge would receive them.
std::vector<QAccessibleInterface*> focusEvents;
std::vector<QAccessibleInterface*> unfocusEvents;

// As a screen reader on the bus makes it: QAccessible::setActive tells only Qt's observers, and
// the grid asks QAccessible::isActive, the platform's own state.
void setAssistiveTechnologyActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

void recordEvent(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus)
        focusEvents.push_back(event->accessibleInterface());
    if (event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().focused)
        unfocusEvents.push_back(event->accessibleInterface());
}

// A window with the grid under a line edit, which takes the focus away from it.
class GridAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&FWindow);
        FField = new QLineEdit(&FWindow);
        FGrid = new TAdvColumnGrid(&FWindow);
        layout->addWidget(FField);
        layout->addWidget(FGrid);
        FGrid->setColumns(fourColumns());
        FWindow.resize(400, 300);
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(nullptr);
        setAssistiveTechnologyActive(false);
    }

    void fill(int rows) {
        TGridUpdate update(*FGrid);
        FGrid->reserveRows(rows + 1);
        FGrid->setRowCount(rows + 1);
        for (int row = 1; row <= rows; ++row) {
            FGrid->setCellAt(0, row, QString::number(row));
            FGrid->setCellAt(1, row, QStringLiteral("t%1").arg(row));
            FGrid->setCellAt(2, row, QStringLiteral("p%1").arg(row));
            FGrid->setCellAt(3, row, QStringLiteral("u%1").arg(row));
        }
    }
    void show() {
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }
    QAccessibleInterface* table() const { return QAccessible::queryAccessibleInterface(FGrid); }
    // The most cells the viewport can show, a part of a row at either edge included.
    int cellsThatFit() const {
        return 4 * (FGrid->viewport()->height() / FGrid->defaultRowHeight() + 2);
    }

    QWidget FWindow;
    QLineEdit* FField = nullptr;
    TAdvColumnGrid* FGrid = nullptr;
};

TEST_F(GridAccessibleTest, ChildrenAreTheCellsInSightOfAHundredThousandRows) {
    fill(kRows);
    show();
    QAccessibleInterface* grid = table();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->tableInterface(), nullptr);
    EXPECT_EQ(grid->tableInterface()->rowCount(), kRows);
    EXPECT_EQ(grid->tableInterface()->columnCount(), 4);

    const struct {
        const char* name;
        bool atBottom;
        int firstRow; // the model row of the first cell child
    } cases[] = {{"Top", false, 0}, {"Bottom", true, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.atBottom)
            FGrid->scrollToBottom();
        const int children = grid->childCount();
        EXPECT_GT(children, 4);
        EXPECT_LE(children, 4 + cellsThatFit());
        const QRect port(FGrid->viewport()->mapToGlobal(QPoint(0, 0)), FGrid->viewport()->size());
        for (int i = 0; i < children; ++i) {
            QAccessibleInterface* child = grid->child(i);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(grid->indexOfChild(child), i);
            if (i < 4) {
                EXPECT_EQ(child->role(), QAccessible::ColumnHeader);
                continue;
            }
            EXPECT_EQ(child->role(), QAccessible::Cell);
            EXPECT_TRUE(port.intersects(child->rect())) << "child " << i;
            EXPECT_FALSE(child->state().offscreen) << "child " << i;
        }
        QAccessibleTableCellInterface* first = grid->child(4)->tableCellInterface();
        ASSERT_NE(first, nullptr);
        if (c.firstRow >= 0)
            EXPECT_EQ(first->rowIndex(), c.firstRow);
        else
            EXPECT_GT(first->rowIndex(), kRows - cellsThatFit());
    }
    // Any cell can still be reached by its place, and reads as the grid shows it.
    QAccessibleInterface* far = grid->tableInterface()->cellAt(kRows - 1, 2);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->text(QAccessible::Name), QStringLiteral("p%1").arg(kRows));
    EXPECT_EQ(grid->tableInterface()->cellAt(kRows, 0), nullptr);
    QAccessibleInterface* near = grid->tableInterface()->cellAt(0, 2);
    ASSERT_NE(near, nullptr);
    EXPECT_TRUE(near->state().offscreen);
    EXPECT_EQ(grid->indexOfChild(near), -1);
}

TEST_F(GridAccessibleTest, ACellTellsItsColumnHeader) {
    fill(3);
    show();
    QAccessibleInterface* cell = table()->tableInterface()->cellAt(1, 2);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.front()->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(headers.front()->text(QAccessible::Name), kPriceHeader);
    EXPECT_EQ(headers.front()->text(QAccessible::Name).size(), 5);
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 2);
}

TEST_F(GridAccessibleTest, TheCurrentCellIsFocusedOnlyWhileTheGridHasTheFocus) {
    fill(3);
    show();
    FWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    setAssistiveTechnologyActive(true);
    QAccessible::installUpdateHandler(recordEvent);
    focusEvents.clear();
    unfocusEvents.clear();

    FField->setFocus();
    FGrid->setCurrentIndex(FGrid->model()->index(1, 2));
    QAccessibleInterface* cell = table()->tableInterface()->cellAt(1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->state().focused);
    EXPECT_TRUE(focusEvents.empty()) << "a move while the grid has no focus is told as focus";

    // Entering the grid: its cell's focus is told last, after the grid's own.
    FGrid->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cell->state().focused);
    ASSERT_FALSE(focusEvents.empty());
    EXPECT_EQ(focusEvents.back(), cell);
    EXPECT_EQ(table()->focusChild(), cell);

    // A move inside the grid tells the new cell.
    QTest::keyClick(FGrid, Qt::Key_Right);
    QAccessibleInterface* next = table()->tableInterface()->cellAt(1, 3);
    EXPECT_EQ(focusEvents.back(), next);
    EXPECT_TRUE(next->state().focused);
    EXPECT_FALSE(cell->state().focused);

    // Leaving it: no cell stays focused, and the current one says it lost the focus.
    FField->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(next->state().focused);
    ASSERT_FALSE(unfocusEvents.empty());
    EXPECT_EQ(unfocusEvents.back(), next);
    EXPECT_EQ(table()->focusChild(), nullptr);
    for (int i = 0; i < table()->childCount(); ++i)
        EXPECT_FALSE(table()->child(i)->state().focused) << "child " << i;
}

TEST_F(GridAccessibleTest, RatesOfAnEarlierCallAreDescribedSo) {
    fill(3);
    show();
    // "Rates of the call at 14:03:21", by its code points.
    const QString note = QString::fromUtf16(u"\u0052\u0061\u0074\u0065\u0073\u0020\u006F\u0066"
                                            u"\u0020\u0074\u0068\u0065\u0020\u0063\u0061\u006C"
                                            u"\u006C\u0020\u0061\u0074\u0020\u0031\u0034\u003A"
                                            u"\u0030\u0033\u003A\u0032\u0031");
    ASSERT_EQ(note.size(), 29);
    const struct {
        const char* name;
        QString toolTip;
        QString described;
    } cases[] = {{"Earlier", note, note}, {"CurrentAgain", QString(), QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FGrid->setOutdated(c.toolTip);
        EXPECT_EQ(table()->text(QAccessible::Description), c.described);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(table()->tableInterface()->cellAt(row, 1)->text(QAccessible::Description),
                      c.described);
    }
}

// A refill replaces the rows: a cell of a row that is gone reports itself invalid instead of
// reading another row's text, and the new cells are found by their places.
TEST_F(GridAccessibleTest, CellsOfRowsThatWentAreInvalid) {
    fill(5);
    show();
    QAccessibleInterface* last = table()->tableInterface()->cellAt(4, 1);
    ASSERT_NE(last, nullptr);
    const QAccessible::Id lastId = QAccessible::uniqueId(last);
    fill(2);
    QAccessibleInterface* gone = QAccessible::accessibleInterface(lastId);
    EXPECT_TRUE(gone == nullptr || !gone->isValid());
    EXPECT_EQ(table()->tableInterface()->cellAt(4, 1), nullptr);
    EXPECT_EQ(table()->tableInterface()->cellAt(1, 1)->text(QAccessible::Name),
              QStringLiteral("t2"));
}

} // namespace

#include "halvo/widgets/adv_column_grid.h"

#include "support/contrast.h"
#include "support/tooltip_shown.h"
#include "widgets/model_texts.h"
#include "widgets/rates_sample.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

using halvo::widgets::EGridError;
using halvo::widgets::TGridColumn;
using halvo::widgets::TGridUpdate;
using halvo::widgets::tsvText;

namespace {

using halvo::test::toolTipShown;

// Every cell of the grid, row by row, header row first.
std::vector<std::vector<QString>> cellsOf(const TAdvColumnGrid& grid) {
    std::vector<std::vector<QString>> rows;
    for (int row = 0; row < grid.RowCount(); ++row) {
        std::vector<QString> cells;
        for (const TGridColumn& column : grid.columns())
            cells.push_back(grid.cell(column.Name, row));
        rows.push_back(cells);
    }
    return rows;
}

using Rows = ModelTexts;
const std::vector<QString> kHeader = {"Row", "Title", "Price", "Update Time"};

// Three filled data rows, so that every operation has something to keep or drop.
void fillThree(TAdvColumnGrid& grid) {
    grid.setRowCount(4);
    for (int row = 1; row <= 3; ++row) {
        grid.setCellInt("Col_Row", row, row);
        grid.setCell("Col_Title", row, QString("t%1").arg(row));
        grid.setCell("Col_Price", row, QString("p%1").arg(row));
        grid.setCell("Col_UpdatedTime", row, QString("u%1").arg(row));
    }
}

struct RowOperationCase {
    const char* name;
    std::function<void(TAdvColumnGrid&)> operation;
    Rows expected; // header row included
};

TEST(AdvColumnGrid, RowOperationsKeepTheHeaderAndTheRowsBefore) {
    const std::vector<RowOperationCase> cases = {
        {"NewGridHasOnlyTheHeaderRow", [](TAdvColumnGrid&) {}, {kHeader}},
        {"FilledThree",
         fillThree,
         {kHeader, {"1", "t1", "p1", "u1"}, {"2", "t2", "p2", "u2"}, {"3", "t3", "p3", "u3"}}},
        {"RowCountShrinksFromTheBottom",
         [](TAdvColumnGrid& g) {
             fillThree(g);
             g.setRowCount(2);
         },
         {kHeader, {"1", "t1", "p1", "u1"}}},
        {"RowCountGrowsWithEmptyRows",
         [](TAdvColumnGrid& g) {
             fillThree(g);
             g.setRowCount(2);
             g.setRowCount(3);
         },
         {kHeader, {"1", "t1", "p1", "u1"}, {"", "", "", ""}}},
        {"RowCountOneLeavesTheHeader",
         [](TAdvColumnGrid& g) {
             fillThree(g);
             g.setRowCount(1);
         },
         {kHeader}},
        {"AddRowAppendsAnEmptyRow",
         [](TAdvColumnGrid& g) {
             fillThree(g);
             g.AddRow();
         },
         {kHeader,
          {"1", "t1", "p1", "u1"},
          {"2", "t2", "p2", "u2"},
          {"3", "t3", "p3", "u3"},
          {"", "", "", ""}}},
        {"RemoveRowsDropsTheLastRowOnly",
         [](TAdvColumnGrid& g) {
             fillThree(g);
             g.RemoveRows();
         },
         {kHeader, {"1", "t1", "p1", "u1"}, {"2", "t2", "p2", "u2"}}},
        {"RemoveRowsNeverRemovesTheHeader",
         [](TAdvColumnGrid& g) {
             g.setRowCount(2);
             g.RemoveRows();
             g.RemoveRows();
         },
         {kHeader}},
        {"ClearNormalCellsKeepsRowColumnAndHeader",
         [](TAdvColumnGrid& g) {
             fillThree(g);
             g.ClearNormalCells();
         },
         {kHeader, {"1", "", "", ""}, {"2", "", "", ""}, {"3", "", "", ""}}},
        {"HeaderRowIsWrittenThroughRowZero",
         [](TAdvColumnGrid& g) { g.setCell("Col_Price", 0, "Cost"); },
         {{"Row", "Title", "Cost", "Update Time"}}},
        {"CellsKeepTextExactly",
         [](TAdvColumnGrid& g) {
             g.AddRow();
             g.setCellInt("Col_Row", 1, -12);
             g.setCell("Col_Title", 1, QString::fromUtf16(u"\u0644\u06CC\u0631 [ try ]"));
             g.setCell("Col_Price", 1, " 1,234 ");
         },
         {kHeader, {"-12", QString::fromUtf16(u"\u0644\u06CC\u0631 [ try ]"), " 1,234 ", ""}}},
    };
    for (const RowOperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAdvColumnGrid grid;
        grid.setColumns(ratesGridColumns());
        c.operation(grid);
        EXPECT_EQ(grid.RowCount(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(grid.model()->rowCount(), static_cast<int>(c.expected.size()) - 1);
        EXPECT_EQ(cellsOf(grid), c.expected);
    }
}

TEST(AdvColumnGrid, CellsWrittenByPositionGoWhereNamesWouldPutThem) {
    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    grid.setRowCount(2);
    grid.setCellAt(grid.columnIndex("Col_Price"), 1, u"497,300");
    grid.setCellAt(grid.columnIndex("Col_UpdatedTime"), 0, u"Time");
    EXPECT_EQ(cellsOf(grid), Rows({{"Row", "Title", "Price", "Time"}, {"", "", "497,300", ""}}));
}

// What the view is told: its model's rows and texts.
Rows modelRowsOf(const TAdvColumnGrid& grid) {
    return modelTexts(*grid.model());
}

TEST(AdvColumnGrid, UpdateShowsItsRowsWhenItEndsAlsoThroughAnException) {
    const struct {
        const char* name;
        bool throws;
    } cases[] = {{"Completed", false}, {"LeftByAnException", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAdvColumnGrid grid;
        grid.setColumns(ratesGridColumns());
        fillThree(grid);
        grid.resize(473, 313);
        grid.show();
        try {
            const TGridUpdate update(grid);
            grid.ClearNormalCells();
            grid.setRowCount(2);
            for (int row = 2; row <= 5; ++row) {
                grid.AddRow();
                grid.setCellInt("Col_Row", row, row * 10);
            }
            // The grid's own reading is current; the view still has the rows it was shown.
            EXPECT_EQ(grid.RowCount(), 6);
            EXPECT_EQ(grid.cell("Col_Row", 5), "50");
            EXPECT_EQ(grid.model()->rowCount(), 3);
            if (c.throws)
                throw std::runtime_error("read failed");
            grid.RemoveRows();
        } catch (const std::runtime_error&) {
        }
        Rows expected = {{"1", "", "", ""},
                         {"20", "", "", ""},
                         {"30", "", "", ""},
                         {"40", "", "", ""},
                         {"50", "", "", ""}};
        if (!c.throws)
            expected.pop_back();
        EXPECT_EQ(modelRowsOf(grid), expected);
    }
}

TEST(AdvColumnGrid, ColumnByNameIsExactAndFirstMatch) {
    TAdvColumnGrid grid;
    QList<TGridColumn> columns = ratesGridColumns();
    columns.append({"Col_Title", "Second title", 50, Qt::AlignLeft, Qt::AlignCenter, true, true});
    grid.setColumns(columns);
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"Col_Row", 0},    {"Col_Title", 1},   {"Col_UpdatedTime", 3},
        {"col_title", -1}, {"Col_Title ", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.columnByName(c.name), c.expected);
    }
    grid.AddRow();
    grid.setCell("Col_Title", 1, "first");
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "first");
    EXPECT_EQ(grid.model()->index(0, 4).data().toString(), "");
}

TEST(AdvColumnGrid, ProgrammingErrorsThrowGridErrors) {
    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    grid.setRowCount(2);
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"ReadUnknownColumn", [&] { (void)grid.cell("Col_Slug", 1); },
         "Grid has no column named \"Col_Slug\""},
        {"WriteUnknownColumn", [&] { grid.setCell("col_row", 1, "x"); },
         "Grid has no column named \"col_row\""},
        {"WriteIntUnknownColumn", [&] { grid.setCellInt("", 1, 1); },
         "Grid has no column named \"\""},
        {"ReadPastLastRow", [&] { (void)grid.cell("Col_Row", 2); }, "Grid row 2 is outside 0..1"},
        {"WriteNegativeRow", [&] { grid.setCell("Col_Row", -1, "x"); },
         "Grid row -1 is outside 0..1"},
        {"RowCountZero", [&] { grid.setRowCount(0); },
         "Grid row count must be at least 1 (the header row), got 0"},
        {"IndexOfUnknownColumn", [&] { (void)grid.columnIndex("Col_Slug"); },
         "Grid has no column named \"Col_Slug\""},
        {"WriteAtColumnPastLast", [&] { grid.setCellAt(4, 1, u"x"); }, "Grid has no column 4"},
        {"WriteAtNegativeColumn", [&] { grid.setCellAt(-1, 1, u"x"); }, "Grid has no column -1"},
        {"WriteAtPastLastRow", [&] { grid.setCellAt(0, 2, u"x"); }, "Grid row 2 is outside 0..1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EGridError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(grid.RowCount(), 2);
}

TEST(AdvColumnGrid, BandsAlternateInBandedColumnsOnlyAndArePainted) {
    TAdvColumnGrid grid;
    QList<TGridColumn> columns = ratesGridColumns();
    columns.append({"Col_Plain", "Plain", 60, Qt::AlignLeft, Qt::AlignCenter, true, false});
    grid.setColumns(columns);
    grid.resize(600, 200);
    grid.setRowCount(4);
    EXPECT_EQ(grid.PrimaryColor(), QColor(255, 255, 255));
    EXPECT_EQ(grid.SecondaryColor(), QColor(240, 240, 240));
    // Distinct colours, so that a painted pixel tells which band it came from.
    grid.setPrimaryColor(QColor(200, 255, 200));
    grid.setSecondaryColor(QColor(200, 200, 255));

    const QColor fixed = grid.palette().color(QPalette::Button);
    const QColor base = grid.palette().color(QPalette::Base);
    const struct {
        const char* name;
        int row;
        int column;
        QColor expected;
    } cases[] = {
        {"FirstRowTitleIsPrimary", 1, 1, QColor(200, 255, 200)},
        {"SecondRowTitleIsSecondary", 2, 1, QColor(200, 200, 255)},
        {"ThirdRowPriceIsPrimary", 3, 2, QColor(200, 255, 200)},
        {"SecondRowUpdateTimeIsSecondary", 2, 3, QColor(200, 200, 255)},
        {"RowColumnIsFixedColour", 1, 0, fixed},
        {"RowColumnSecondRowIsFixedColour", 2, 0, fixed},
        {"UnbandedColumnIsBase", 2, 4, base},
    };
    const QImage image = grid.viewport()->grab().toImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.bandColor(c.row, c.column), c.expected);
        // The cells are empty, so the cell's centre shows its background alone.
        const QRect cell = grid.visualRect(grid.model()->index(c.row - 1, c.column));
        EXPECT_EQ(QColor(image.pixel(cell.center())), c.expected);
    }
}

using halvo::test::contrastRatio;

// The current cell of the focused grid and the selected cells, focused or not, are painted at
// 3:1 or more against the cell they stand in (the least contrast for what a user must see), on
// both bands and on the fixed column; the current cell's frame also stands out from a selected
// cell's fill. Colours are read from the painted grid.
TEST(AdvColumnGrid, CurrentCellAndSelectionStandOutFromTheirCells) {
    QWidget window;
    window.resize(640, 260);
    auto* grid = new TAdvColumnGrid(&window);
    grid->setColumns(ratesGridColumns());
    grid->setGeometry(0, 0, 600, 200);
    grid->setRowCount(6); // empty cells: a cell's centre shows its background alone
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 220, 100, 20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Cell {
        int row; // the grid's rows: 1 is the first data row
        int column;
    };
    enum class Look { CurrentFrame, SelectedFill };
    const struct {
        const char* name;
        bool focused;
        Cell current;
        std::vector<Cell> selected;
        Look look;
        Cell shown; // where the look is read
        Cell plain; // what it is compared with
    } cases[] = {
        {"currentOnFirstBand", true, {1, 1}, {}, Look::CurrentFrame, {1, 1}, {1, 2}},
        {"currentOnSecondBand", true, {2, 2}, {}, Look::CurrentFrame, {2, 2}, {2, 3}},
        {"currentInFixedColumn", true, {3, 0}, {}, Look::CurrentFrame, {3, 0}, {4, 0}},
        {"selectedOnFirstBand", true, {5, 3}, {{1, 1}, {2, 1}}, Look::SelectedFill, {1, 1}, {1, 2}},
        {"selectedOnSecondBand",
         true,
         {5, 3},
         {{1, 1}, {2, 1}},
         Look::SelectedFill,
         {2, 1},
         {2, 2}},
        {"selectedInFixedColumn", true, {5, 3}, {{3, 0}}, Look::SelectedFill, {3, 0}, {4, 0}},
        {"selectedUnfocusedFirstBand",
         false,
         {5, 3},
         {{1, 1}, {2, 1}},
         Look::SelectedFill,
         {1, 1},
         {1, 2}},
        {"selectedUnfocusedSecondBand",
         false,
         {5, 3},
         {{1, 1}, {2, 1}},
         Look::SelectedFill,
         {2, 1},
         {2, 2}},
        {"currentOnSelectedCell", true, {1, 2}, {{1, 2}}, Look::CurrentFrame, {1, 2}, {1, 2}},
    };
    const auto indexOf = [&](Cell c) { return grid->model()->index(c.row - 1, c.column); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setFocus(Qt::TabFocusReason);
        grid->clearSelection();
        grid->selectionModel()->setCurrentIndex(indexOf(c.current), QItemSelectionModel::NoUpdate);
        for (const Cell& s : c.selected)
            grid->selectionModel()->select(indexOf(s), QItemSelectionModel::Select);
        if (!c.focused)
            other->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(grid->hasFocus(), c.focused);
        QCoreApplication::processEvents();
        const QImage image = grid->viewport()->grab().toImage();
        const QRect shown = grid->visualRect(indexOf(c.shown));
        const QRect plain = grid->visualRect(indexOf(c.plain));
        // The frame's pixels lie along the cell's edge; a fill's at its centre.
        const QPoint at = c.look == Look::CurrentFrame
                              ? QPoint(shown.left() + 1, shown.center().y())
                              : shown.center();
        const QColor painted = image.pixelColor(at);
        const QColor background = image.pixelColor(plain.center());
        EXPECT_GE(contrastRatio(painted, background), 3.0)
            << painted.name().toStdString() << " on " << background.name().toStdString();
    }
}

TEST(AdvColumnGrid, FixedSizesAndColumnWidths) {
    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    grid.setRowCount(3);
    grid.resize(473, 313);
    grid.show();
    EXPECT_EQ(grid.FixedRowHeight(), 22);
    EXPECT_EQ(grid.horizontalHeader()->height(), 22);
    EXPECT_EQ(grid.viewport()->geometry().top() - grid.horizontalHeader()->geometry().top(), 22);
    EXPECT_EQ(grid.FixedColWidth(), 40);
    EXPECT_EQ(grid.defaultRowHeight(), 22);
    EXPECT_EQ(grid.rowHeight(0), 22);
    EXPECT_EQ(grid.rowHeight(1), 22);
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    const int widths[] = {40, 180, 105, 120};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(grid.columnWidth(column), widths[column]) << "column " << column;
    EXPECT_EQ(grid.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(grid.showGrid());

    grid.setFixedRowHeight(30);
    grid.setFixedColWidth(50);
    grid.setDefaultRowHeight(18);
    EXPECT_EQ(grid.FixedRowHeight(), 30);
    EXPECT_EQ(grid.columnWidth(0), 50);
    EXPECT_EQ(grid.FixedColWidth(), 50);
    EXPECT_EQ(grid.rowHeight(0), 18);
}

// The Row column is at least the design's 40 pixels and as wide as its largest number needs:
// the number is measured in the fixed column's bold font, with the cell's text margins and the
// grid line, and the style lays it out whole (no "..." in place of digits).
TEST(AdvColumnGrid, RowColumnWidensForItsLargestNumber) {
    const struct {
        const char* name;
        int rows;
        bool wider;
    } cases[] = {{"one", 1, false}, {"sixDigits", 999999, true}, {"sevenDigits", 1000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAdvColumnGrid grid;
        grid.setColumns(ratesGridColumns());
        grid.resize(473, 313);
        grid.show();
        {
            const TGridUpdate update(grid);
            grid.setRowCount(c.rows + 1);
            for (int row = 1; row <= c.rows; ++row)
                grid.setCellAt(0, row, QString::number(row));
        }
        grid.scrollToBottom();
        const QString text = QString::number(c.rows);
        ASSERT_EQ(grid.cell("Col_Row", c.rows), text);

        QFont bold = grid.font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int margin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        const int needed = metrics.horizontalAdvance(text) + 2 * margin + 1;
        EXPECT_GE(grid.columnWidth(0), 40);
        EXPECT_GE(grid.columnWidth(0), needed);
        EXPECT_EQ(grid.columnWidth(0) > 40, c.wider);
        EXPECT_EQ(grid.FixedColWidth(), 40); // the least width stays the design's

        // The text the style would paint in that cell, elided as it elides.
        const QModelIndex index = grid.model()->index(c.rows - 1, 0);
        QStyleOptionViewItem option;
        option.initFrom(&grid);
        option.rect = grid.visualRect(index);
        option.font = bold;
        option.fontMetrics = metrics;
        option.text = text;
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignCenter;
        option.textElideMode = grid.textElideMode();
        const QRect textRect =
            grid.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &grid);
        EXPECT_EQ(metrics.elidedText(text, option.textElideMode, textRect.width() - 2 * margin),
                  text);
        // The columns after it move over rather than shrink.
        EXPECT_EQ(grid.columnWidth(1), 180);
    }
}

TEST(AdvColumnGrid, HeadersAndCellsAreAlignedPerColumn) {
    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    grid.AddRow();
    const QAbstractItemModel& model = *grid.model();
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment cells[] = {Qt::AlignCenter, left, left, left};
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(
            model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::Alignment(Qt::AlignCenter));
        EXPECT_EQ(model.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  cells[column]);
    }
}

TEST(AdvColumnGrid, NoCellCanBeEdited) {
    TAdvColumnGrid grid;
    QList<TGridColumn> columns = ratesGridColumns();
    columns[1].readOnly = false; // even a column that would allow it stays read-only
    grid.setColumns(columns);
    grid.setRowCount(2);
    grid.setCell("Col_Title", 1, "kept");
    grid.show();
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < 4; ++column) {
        const QModelIndex index = grid.model()->index(0, column);
        EXPECT_FALSE(grid.model()->flags(index).testFlag(Qt::ItemIsEditable)) << column;
        grid.edit(index);
        EXPECT_TRUE(grid.findChildren<QLineEdit*>().isEmpty()) << column;
        EXPECT_FALSE(grid.model()->setData(index, "changed")) << column;
    }
    EXPECT_EQ(grid.cell("Col_Title", 1), "kept");
}

// Which pixel columns of the cell's first width pixels hold ink, left to right. Only the
// horizontal placement counts: a line that mixes scripts may sit a pixel lower than one that
// does not, since each script comes from its own font.
std::vector<bool> inkColumns(TAdvColumnGrid& grid, const QString& text, int width) {
    grid.setCell("Col_Title", 1, text);
    const QRect cell = grid.visualRect(grid.model()->index(0, 1));
    const QImage image =
        grid.viewport()->grab(QRect(cell.topLeft(), QSize(width, cell.height() - 1))).toImage();
    std::vector<bool> ink(static_cast<std::size_t>(width), false);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                ink[static_cast<std::size_t>(x)] = true;
    return ink;
}

TEST(AdvColumnGrid, PersianTitleKeepsTheBracketedSlugOnTheRight) {
    // اونس جهانی طلا: an Arabic-script first letter would make an auto-detected paragraph
    // right-to-left and move " [ ons_gold ]" to the left of the title.
    const QString title = QString::fromUtf16(u"\u0627\u0648\u0646\u0633 \u062C\u0647\u0627\u0646"
                                             u"\u06CC \u0637\u0644\u0627");
    const struct {
        const char* name;
        Qt::LayoutDirection applicationDirection;
    } cases[] = {
        {"LeftToRightApplication", Qt::LeftToRight},
        {"RightToLeftApplication", Qt::RightToLeft}, // what a Persian locale gives
    };
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::setLayoutDirection(c.applicationDirection);
        TAdvColumnGrid grid;
        grid.setColumns(ratesGridColumns());
        grid.setRowCount(2);
        grid.resize(473, 200);
        // The title alone and the title with its suffix start alike at the cell's left edge
        // only when the paragraph runs left to right.
        const int width = grid.fontMetrics().horizontalAdvance(title) - 1;
        const std::vector<bool> alone = inkColumns(grid, title, width);
        EXPECT_EQ(inkColumns(grid, title + " [ ons_gold ]", width), alone);
        EXPECT_NE(inkColumns(grid, " [ ons_gold ]", width), alone); // the check tells texts apart
    }
    QGuiApplication::setLayoutDirection(before);
}

TEST(AdvColumnGrid, ManyAppendedRowsStayAddressable) {
    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    grid.setRowCount(2);
    for (int row = 1; row <= 20000; ++row) {
        grid.AddRow();
        grid.setCellInt("Col_Row", row, row);
    }
    grid.RemoveRows();
    EXPECT_EQ(grid.RowCount(), 20001);
    EXPECT_EQ(grid.cell("Col_Row", 1), "1");
    EXPECT_EQ(grid.cell("Col_Row", 20000), "20000");
    EXPECT_EQ(grid.cell("Col_Title", 20000), "");
}

TEST(AdvColumnGrid, RowCellsSetByHandReadBackExactly) {
    // Row numbers are kept as numbers and their texts formed when read; any other text written
    // into the Row column, however close to a number, must come back unit for unit.
    const struct {
        const char* name;
        std::function<void(TAdvColumnGrid&)> write; // into row 2's Row cell
        QString expected;
    } cases[] = {
        {"Int", [](TAdvColumnGrid& g) { g.setCellInt("Col_Row", 2, 7); }, "7"},
        {"NegativeInt", [](TAdvColumnGrid& g) { g.setCellInt("Col_Row", 2, -7); }, "-7"},
        {"ZeroInt", [](TAdvColumnGrid& g) { g.setCellInt("Col_Row", 2, 0); }, "0"},
        {"LargestInt", [](TAdvColumnGrid& g) { g.setCellInt("Col_Row", 2, 2147483647); },
         "2147483647"},
        {"SmallestInt", [](TAdvColumnGrid& g) { g.setCellInt("Col_Row", 2, -2147483647 - 1); },
         "-2147483648"},
        {"LeadingZeros", [](TAdvColumnGrid& g) { g.setCell("Col_Row", 2, "007"); }, "007"},
        {"Word", [](TAdvColumnGrid& g) { g.setCell("Col_Row", 2, "abc"); }, "abc"},
        {"NumberByPosition", [](TAdvColumnGrid& g) { g.setCellAt(0, 2, u"12"); }, "12"},
        {"Empty", [](TAdvColumnGrid& g) { g.setCell("Col_Row", 2, ""); }, ""},
        {"PersianDigits",
         [](TAdvColumnGrid& g) { g.setCell("Col_Row", 2, QString::fromUtf16(u"\u06F2")); },
         QString::fromUtf16(u"\u06F2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAdvColumnGrid grid;
        grid.setColumns(ratesGridColumns());
        grid.setRowCount(4);
        for (int row = 1; row <= 3; ++row)
            grid.setCellInt("Col_Row", row, row);
        c.write(grid);
        EXPECT_EQ(grid.cell("Col_Row", 2), c.expected);
        EXPECT_EQ(grid.cell("Col_Row", 1), "1");
        EXPECT_EQ(grid.cell("Col_Row", 3), "3");
        EXPECT_EQ(grid.model()->index(1, 0).data().toString(), c.expected);
        EXPECT_EQ(tsvText(grid.allRows()),
                  "Row\tTitle\tPrice\tUpdate Time\n1\t\t\t\n" + c.expected + "\t\t\t\n3\t\t\t\n");
    }
}

TEST(AdvColumnGrid, ReservedRowsChangeNothingThatTheGridShows) {
    const struct {
        const char* name;
        int reserved;
    } cases[] = {{"Fewer", 2}, {"Exact", 4}, {"More", 1000}, {"BelowTheHeader", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAdvColumnGrid grid;
        grid.setColumns(ratesGridColumns());
        {
            const TGridUpdate update(grid);
            grid.reserveRows(c.reserved);
            EXPECT_EQ(grid.RowCount(), 1);
            fillThree(grid);
        }
        const Rows expected = {
            kHeader, {"1", "t1", "p1", "u1"}, {"2", "t2", "p2", "u2"}, {"3", "t3", "p3", "u3"}};
        EXPECT_EQ(cellsOf(grid), expected);
        EXPECT_EQ(modelRowsOf(grid), Rows(expected.begin() + 1, expected.end()));
    }
}

// The grid with the options its cells are painted with.
class ShownGrid : public TAdvColumnGrid {
public:
    ShownGrid() {
        setColumns(ratesGridColumns());
        setRowCount(2);
        resize(473, 200);
        show();
    }
    // The cell (row 1, column) as the grid's delegate paints a text of the same place handed to
    // it as it is: the path every cell took before the model showed controls as marks.
    QImage paintedAsGiven(int column, const QString& text) {
        const QRect rect = visualRect(model()->index(0, column));
        QStandardItemModel given(1, 4);
        given.setData(given.index(0, column), text);
        given.setData(given.index(0, column), model()->index(0, column).data(Qt::TextAlignmentRole),
                      Qt::TextAlignmentRole);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = QRect(QPoint(0, 0), rect.size());
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(viewport()->palette().color(viewport()->backgroundRole()));
        QPainter painter(&image);
        itemDelegate()->paint(&painter, option, given.index(0, column));
        return image;
    }
    QImage painted(int column) {
        const QRect rect = visualRect(model()->index(0, column));
        return viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QString accessibleName(int column) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
        QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
        QAccessibleInterface* cell = cells ? cells->cellAt(0, column) : nullptr;
        return cell ? cell->text(QAccessible::Name) : QString();
    }
    void askToolTip(int column) {
        const QPoint at = visualRect(model()->index(0, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport(), &help);
    }
};

// A price "\u202E0001" must not read 1000: bidirectional controls are painted and told as marks;
// Persian text without one paints exactly as it did when cells were painted as given.
TEST(AdvColumnGrid, CellsShowControlsAsMarksAndOtherTextAsItIs) {
    const struct {
        const char* name;
        QString cell;
        QString shown;
    } cases[] = {
        {"Override", QString::fromUtf16(u"\u202E0001"), QString::fromUtf16(u"\u27E8RLO\u27E90001")},
        {"IsolatedOverride", QString::fromUtf16(u"\u2066\u202E497,300\u2069"),
         QString::fromUtf16(u"\u27E8LRI\u27E9\u27E8RLO\u27E9497,300\u27E8PDI\u27E9")},
        {"MarksAndNul", QStringView(u"\u200F1\u00002", 4).toString(),
         QString::fromUtf16(u"\u27E8RLM\u27E91\u27E8NUL\u27E92")},
        {"PersianTitle", nimTitle(), nimTitle()},
        {"PersianTime", persianTime(), persianTime()},
    };
    ShownGrid grid;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.setCell("Col_Title", 1, c.cell);
        EXPECT_EQ(grid.accessibleName(1), c.shown);
        EXPECT_EQ(grid.painted(1), grid.paintedAsGiven(1, c.shown));
        if (c.shown != c.cell) {
            EXPECT_NE(grid.painted(1), grid.paintedAsGiven(1, c.cell));
        }
        EXPECT_EQ(grid.cell("Col_Title", 1), c.cell); // what is copied keeps the characters
    }
}

// A cell cut off by its column tells its whole text, as plain text with marks; one that fits
// tells nothing.
TEST(AdvColumnGrid, CutOffCellTellsItsWholeTextAsPlainText) {
    ShownGrid grid;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setCell("Col_Price", 1, "45,000");
    grid.askToolTip(2);
    EXPECT_FALSE(QToolTip::isVisible());
    const QString cell =
        QString::fromUtf16(u"<b>x</b><img src=\"/dev/zero\"> \u202E0001 ") + QString(300, u'w');
    grid.setCell("Col_Price", 1, cell);
    grid.askToolTip(2);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString expected =
        QString::fromUtf16(u"<b>x</b><img src=\"/dev/zero\"> \u27E8RLO\u27E90001 ") +
        QString(300, u'w');
    EXPECT_EQ(expected.size(), 8 + 21 + 1 + 9 + 1 + 300);
    EXPECT_EQ(toolTipShown(), expected);
    QToolTip::hideText();
}

// A 50 MB cell is shown, told and painted from its start only; the grid keeps all of it.
TEST(AdvColumnGrid, LongCellIsShownOnlyAsFarAsItCanShow) {
    constexpr qsizetype kLength = 50'000'000;
    ShownGrid grid;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setCell("Col_Title", 1, QString(kLength, u'a'));
    const QString shown = grid.model()->index(0, 1).data().toString();
    EXPECT_GT(shown.size(), 100);
    EXPECT_LE(shown.size(), 4096);
    EXPECT_EQ(shown.back(), QChar(0x2026));
    EXPECT_LE(grid.accessibleName(1).size(), 4096);
    EXPECT_FALSE(grid.painted(1).isNull());
    grid.askToolTip(1);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_LE(toolTipShown().size(), 8192);
    EXPECT_EQ(toolTipShown().back(), QChar(0x2026));
    QToolTip::hideText();
    EXPECT_EQ(grid.cell("Col_Title", 1).size(), kLength);
}

} // namespace

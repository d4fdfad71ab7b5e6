// The marks the grid draws after a cell's text: a shape of the mark's colour that keeps 4.5:1
// against the cell, the change text cut before the cell's own text ever is, and the words in
// the tooltip and the accessible description; copies keep the texts alone.
#include "halvo/widgets/adv_column_grid_marks.h"

#include "halvo/widgets/adv_column_grid.h"
#include "support/contrast.h"
#include "support/tooltip_shown.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using halvo::test::contrastRatio;
using halvo::test::toolTipShown;
using halvo::widgets::TCellMark;
using halvo::widgets::TCellMarks;
using halvo::widgets::TGridColumn;
using Kind = TCellMark::Kind;

namespace {

constexpr int kPriceColumn = 2;

// The marks of a test: a fixed one per row, and the text each was asked about.
class FixedMarks final : public TCellMarks {
public:
    FixedMarks(std::vector<TCellMark> marks, QString note)
        : FMarks(std::move(marks)), FNote(std::move(note)) {}
    TCellMark markOf(int dataRow, QStringView text) const override {
        asked.push_back(text.toString());
        return dataRow < static_cast<int>(FMarks.size()) ? FMarks[static_cast<std::size_t>(dataRow)]
                                                         : TCellMark();
    }
    QString note() const override { return FNote; }

    mutable std::vector<QString> asked;

private:
    std::vector<TCellMark> FMarks;
    QString FNote;
};

// "up 500 from 589,500 (+0.08%) since 14:03:21", by its code points.
const QString kUpWords =
    QString::fromUtf16(u"\u0075\u0070 500 from 589,500 (+0.08%) since 14:03:21");

const std::vector<TCellMark> kMarks = {
    {Kind::Up, "+500 (+0.08%)", kUpWords},
    {Kind::Down, "-3 (-2.50%)", "down 3 from 120 (-2.50%) since 14:03:21"},
    {Kind::Changed, "changed", "changed from N/A since 14:03:21"},
    {Kind::Added, "new", "new since 14:03:21"},
    {Kind::Same, "", "unchanged since 14:03:21"},
    {Kind::None, "", ""},
};

class MarkedGrid : public ::testing::Test {
protected:
    void SetUp() override {
        FGrid.setColumns({{"Col_Row", "Row", 40},
                          {"Col_Title", "Title", 120},
                          {"Col_Price", "Price", 105},
                          {"Col_Time", "Time", 80}});
        FGrid.setRowCount(static_cast<int>(kMarks.size()) + 1);
        for (int row = 1; row <= static_cast<int>(kMarks.size()); ++row) {
            FGrid.setCellAt(0, row, QString::number(row));
            FGrid.setCellAt(1, row, QStringLiteral("rate"));
            FGrid.setCellAt(kPriceColumn, row, QStringLiteral("1,000"));
        }
        FMarks = std::make_shared<FixedMarks>(kMarks, QStringLiteral("usd: gone since 14:03:21"));
        FGrid.resize(400, 240);
        FGrid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FGrid));
    }
    void TearDown() override { QToolTip::hideText(); }

    QImage cellImage(int row) {
        const QRect rect = FGrid.visualRect(FGrid.model()->index(row - 1, kPriceColumn));
        return FGrid.viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QAccessibleInterface* cell(int row) {
        return QAccessible::queryAccessibleInterface(&FGrid)->tableInterface()->cellAt(
            row - 1, kPriceColumn);
    }

    TAdvColumnGrid FGrid;
    std::shared_ptr<FixedMarks> FMarks;
};

// Pixels of the image within a small distance of colour, right of fromX; the shape is the first
// run of columns that hold any, from the left.
struct Ink {
    int pixels = 0;
    int right = -1;
    int widthAtTop = 0, widthAtBottom = 0; // of the shape's first and last rows
    QColor closest;                        // the pixel nearest the colour
};

Ink inkOf(const QImage& image, const QColor& colour, int fromX) {
    const auto distance = [&colour](const QColor& at) {
        return std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green()) +
               std::abs(at.blue() - colour.blue());
    };
    Ink ink;
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(image.width()));
    int best = INT_MAX;
    for (int x = fromX; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const int d = distance(image.pixelColor(x, y));
            if (d > 24)
                continue;
            ++ink.pixels;
            ink.right = std::max(ink.right, x);
            columns[static_cast<std::size_t>(x)].push_back(y);
            if (d < best) {
                best = d;
                ink.closest = image.pixelColor(x, y);
            }
        }
    int x = fromX;
    while (x < image.width() && columns[static_cast<std::size_t>(x)].empty())
        ++x;
    std::vector<int> rows(static_cast<std::size_t>(image.height()), 0);
    int top = INT_MAX, bottom = -1;
    for (; x < image.width() && !columns[static_cast<std::size_t>(x)].empty(); ++x)
        for (const int y : columns[static_cast<std::size_t>(x)]) {
            ++rows[static_cast<std::size_t>(y)];
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (bottom >= 0) {
        ink.widthAtTop = rows[static_cast<std::size_t>(top)];
        ink.widthAtBottom = rows[static_cast<std::size_t>(bottom)];
    }
    return ink;
}

TEST_F(MarkedGrid, EachMarkIsAShapeOfItsColourAfterTheText) {
    const QImage plain = cellImage(1);
    FGrid.setCellMarks(kPriceColumn, FMarks);
    QApplication::processEvents();
    const int textEnd = FGrid.fontMetrics().horizontalAdvance(QStringLiteral("1,000")) + 4;
    for (int row = 1; row <= static_cast<int>(kMarks.size()); ++row) {
        const Kind kind = kMarks[static_cast<std::size_t>(row - 1)].kind;
        SCOPED_TRACE(row);
        const QImage image = cellImage(row);
        const QColor background = FGrid.bandColor(row, kPriceColumn);
        const QColor colour = TAdvColumnGrid::markColor(kind);
        if (kind == Kind::None || kind == Kind::Same) {
            EXPECT_FALSE(colour.isValid());
            // Nothing drawn: the cell is what it was without marks (the bands alternate).
            if (row % 2 == 1) {
                EXPECT_EQ(image, plain);
            }
            continue;
        }
        EXPECT_GE(contrastRatio(colour, background), 4.5);
        const Ink ink = inkOf(image, colour, textEnd);
        ASSERT_GT(ink.pixels, 20) << "no mark drawn";
        // The text is left as it was, the mark right of it.
        EXPECT_EQ(image.copy(0, 0, textEnd, image.height()),
                  plain.copy(0, 0, textEnd, plain.height()));
        // The painted pixels themselves keep the contrast, the shape's edges aside.
        EXPECT_GE(contrastRatio(ink.closest, background), 4.5);
        if (kind == Kind::Up) {
            EXPECT_LT(ink.widthAtTop, ink.widthAtBottom);
        }
        if (kind == Kind::Down) {
            EXPECT_GT(ink.widthAtTop, ink.widthAtBottom);
        }
    }
    // Up and down are told apart by shape as well as by colour: one is the other upside down.
    EXPECT_NE(TAdvColumnGrid::markColor(Kind::Up), TAdvColumnGrid::markColor(Kind::Down));
}

TEST_F(MarkedGrid, SelectedMarkTakesTheSelectionTextColour) {
    FGrid.setCellMarks(kPriceColumn, FMarks);
    FGrid.selectionModel()->select(FGrid.model()->index(0, kPriceColumn),
                                   QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    const QImage image = cellImage(1);
    const QColor selection = FGrid.palette().color(QPalette::Highlight);
    const QColor text = FGrid.palette().color(QPalette::HighlightedText);
    EXPECT_GE(contrastRatio(text, selection), 4.5);
    const int textEnd = FGrid.fontMetrics().horizontalAdvance(QStringLiteral("1,000")) + 4;
    EXPECT_GT(inkOf(image, text, textEnd).pixels, 20);
    EXPECT_EQ(inkOf(image, TAdvColumnGrid::markColor(Kind::Up), 0).pixels, 0);
}

// A narrow column cuts the change text, then leaves out the shape; the price is never cut for
// them.
TEST_F(MarkedGrid, NarrowColumnCutsTheChangeNeverTheText) {
    FGrid.setCellMarks(kPriceColumn, FMarks);
    const int priceWidth = FGrid.fontMetrics().horizontalAdvance(QStringLiteral("1,000"));
    const QColor up = TAdvColumnGrid::markColor(Kind::Up);
    std::vector<int> inks;
    for (const int width : {105, 80, priceWidth + 30, priceWidth + 22, priceWidth + 8}) {
        SCOPED_TRACE(width);
        FGrid.horizontalHeader()->resizeSection(kPriceColumn, width);
        QApplication::processEvents();
        const QImage image = cellImage(1);
        const Ink ink = inkOf(image, up, priceWidth + 4);
        EXPECT_LT(ink.right, image.width() - 1); // inside the cell, short of its grid line
        if (!inks.empty()) {
            EXPECT_LE(ink.pixels, inks.back());
        }
        inks.push_back(ink.pixels);
        FGrid.setCellMarks(kPriceColumn, nullptr);
        QApplication::processEvents();
        const QImage plain = cellImage(1);
        EXPECT_EQ(image.copy(0, 0, priceWidth + 4, image.height()),
                  plain.copy(0, 0, priceWidth + 4, plain.height()));
        FGrid.setCellMarks(kPriceColumn, FMarks);
    }
    EXPECT_GT(inks.front(), inks[3]); // the change text went first
    EXPECT_GT(inks[3], 0);            // the shape stayed
    EXPECT_EQ(inks.back(), 0);        // no room even for the shape
}

TEST_F(MarkedGrid, WordsAreTheCellsDescriptionAndTooltip) {
    FGrid.setCellMarks(kPriceColumn, FMarks);
    EXPECT_EQ(cell(1)->text(QAccessible::Name), QStringLiteral("1,000"));
    EXPECT_EQ(cell(1)->text(QAccessible::Description), kUpWords);
    EXPECT_EQ(cell(5)->text(QAccessible::Description), QStringLiteral("unchanged since 14:03:21"));
    EXPECT_EQ(cell(6)->text(QAccessible::Description), QString());
    // Other columns carry no mark.
    QAccessibleInterface* title =
        QAccessible::queryAccessibleInterface(&FGrid)->tableInterface()->cellAt(0, 1);
    EXPECT_EQ(title->text(QAccessible::Description), QString());
    // The grid's own description names what has no row.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&FGrid)->text(QAccessible::Description),
              QStringLiteral("usd: gone since 14:03:21"));
    // The marks are asked with the cell's text as it stands.
    ASSERT_FALSE(FMarks->asked.empty());
    EXPECT_EQ(FMarks->asked.back(), QStringLiteral("1,000"));

    FGrid.setOutdated(QStringLiteral("Rates of the call at 14:05:00"));
    EXPECT_EQ(cell(1)->text(QAccessible::Description),
              kUpWords + QStringLiteral("\nRates of the call at 14:05:00"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&FGrid)->text(QAccessible::Description),
              QStringLiteral("Rates of the call at 14:05:00\nusd: gone since 14:03:21"));

    const QPoint at = FGrid.visualRect(FGrid.model()->index(0, kPriceColumn)).center();
    QHelpEvent help(QEvent::ToolTip, at, FGrid.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(FGrid.viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(toolTipShown(), kUpWords + QStringLiteral("\nRates of the call at 14:05:00"));
}

TEST_F(MarkedGrid, CopiesKeepTheTextsAloneAndClearingDropsTheMarks) {
    FGrid.setCellMarks(kPriceColumn, FMarks);
    FGrid.selectAll();
    const QStringList lines = FGrid.selectedText().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("1\trate\t1,000\t"));
    EXPECT_EQ(FGrid.cell("Col_Price", 1), QStringLiteral("1,000"));
    for (int row = 1; row < FGrid.RowCount(); ++row)
        EXPECT_EQ(FGrid.cell("Col_Price", row), QStringLiteral("1,000"));

    EXPECT_EQ(FGrid.cellMark(1, kPriceColumn).kind, Kind::Up);
    EXPECT_EQ(FGrid.cellMark(1, 1).kind, Kind::None);
    FGrid.ClearNormalCells();
    EXPECT_EQ(FGrid.cellMark(1, kPriceColumn).kind, Kind::None);
    EXPECT_EQ(FGrid.marksNote(), QString());
    EXPECT_EQ(cell(1)->text(QAccessible::Description), QString());
}

} // namespace

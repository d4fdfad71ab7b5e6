#include "halvo/app/rates_grid.h"

#include "halvo/rates/rate_rows.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QLabel>

#include <algorithm>
#include <array>
#include <climits>

namespace {

using halvo::rates::TRateRow;
using halvo::widgets::TGridColumn;
using halvo::widgets::TGridUpdate;

// The decimal digits of a positive row number, without a heap allocation per row.
class RowNumber {
public:
    explicit RowNumber(int value) {
        char16_t* at = FDigits.data() + FDigits.size();
        do {
            *--at = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
        FText = QStringView(at, FDigits.data() + FDigits.size());
    }
    RowNumber(const RowNumber&) = delete;
    RowNumber& operator=(const RowNumber&) = delete;
    QStringView text() const { return FText; }

private:
    std::array<char16_t, 12> FDigits{};
    QStringView FText;
};

class GridRows final : public halvo::rates::TRateRowVisitor {
public:
    explicit GridRows(TAdvColumnGrid& grid)
        // Looked up once: by name per cell, the look-up would cost as much as the cell.
        : FGrid(grid), FColRow(grid.columnIndex(QStringLiteral("Col_Row"))),
          FColTitle(grid.columnIndex(QStringLiteral("Col_Title"))),
          FColPrice(grid.columnIndex(QStringLiteral("Col_Price"))),
          FColUpdatedTime(grid.columnIndex(QStringLiteral("Col_UpdatedTime"))) {}

    void beginRows(std::int64_t entries) override {
        FGrid.ClearNormalCells();
        FGrid.setRowCount(2); // header and row 1, whose Row cell survived the clearing
        // Room for every row the visit can add, so that the grid's cells are not moved again
        // and again as it grows; room left unused is given back when the update ends. The
        // header, the filled rows and the empty row that the last append leaves.
        if (entries > 0)
            FGrid.reserveRows(static_cast<int>(std::min<std::int64_t>(entries + 2, INT_MAX)));
    }

    void row(const TRateRow& row) override {
        // Cells in the order Row, Title, Price, Update Time: a read that fails leaves the cells
        // before it written.
        FGrid.AddRow();
        FGrid.setCellAt(FColRow, FCounter, RowNumber(FCounter).text());
        FGrid.setCellAt(FColTitle, FCounter, row.title());
        FGrid.setCellAt(FColPrice, FCounter, row.price());
        FGrid.setCellAt(FColUpdatedTime, FCounter, row.time());
        ++FCounter;
    }

private:
    TAdvColumnGrid& FGrid;
    const int FColRow;
    const int FColTitle;
    const int FColPrice;
    const int FColUpdatedTime;
    int FCounter = 1;
};

} // namespace

void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows) {
    // Read before the grid changes, so that a "total" of the wrong kind leaves the old table.
    const int total = halvo::rates::readTotal(reply);
    GridRows rows(grid);

    int filled = 0;
    {
        // The view learns of the new rows once, when this scope ends, also by an EInvalidCast:
        // the rows written before the failure are then shown.
        const TGridUpdate update(grid);
        filled = halvo::rates::visitRateRows(reply, total, rows);
        // The last append left one empty row below the filled ones (or row 1 when nothing
        // filled).
        grid.RemoveRows();
    }
    totalRows.setVisible(true);
    totalRows.setText(QString::number(filled));
    // The label sizes itself to its text: a count with more digits than the last one would be
    // clipped to the old width.
    totalRows.adjustSize();
}

QList<TGridColumn> ratesGridColumns() {
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    return {
        {QStringLiteral("Col_Row"), QStringLiteral("Row"), 40, centred, centred, true, false},
        {QStringLiteral("Col_Title"), QStringLiteral("Title"), 180, left, centred, true, true},
        {QStringLiteral("Col_Price"), QStringLiteral("Price"), 105, left, centred, true, true},
        {QStringLiteral("Col_UpdatedTime"), QStringLiteral("Update Time"), 120, left, centred, true,
         true},
    };
}

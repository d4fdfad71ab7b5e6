#include "halvo/rates/rates_table.h"

#include "halvo/rates/lkjson.h"
#include "halvo/rates/rate_symbols.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QLabel>

#include <algorithm>
#include <array>
#include <climits>

namespace {

using halvo::rates::lkjsonCast;
using halvo::rates::TlkJSONbase;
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

// GetRateTitle of each catalogued slug, made once per fill: an entry's slug equals its
// catalogue slug unit for unit, so its title is the same text every time.
class Titles {
public:
    QStringView of(int position) {
        QString& title = FTitles[static_cast<std::size_t>(position)];
        if (title.isNull())
            title = GetRateTitle(RateSymbols[static_cast<std::size_t>(position)].slug.toString());
        return title;
    }

private:
    std::array<QString, RateSymbols.size()> FTitles;
};

// Room for every row the visit can add, so that the grid's cells are not moved again and again
// as it grows. The visit adds at most one row per visited entry, and a reply of records has
// hardly any it passes over; room left unused is given back when the update ends. "items" is
// only peeked at: a member of the wrong kind fails in the visit, as it always has.
void reserveRows(const TlkJSONobject& reply, const QString& items, int total,
                 TAdvColumnGrid& grid) {
    if (total <= 0)
        return;
    const TlkJSONbase* found = reply.OldGetField(items);
    if (!found || found->kind() != halvo::json::TJSONKind::Array)
        return;
    const qsizetype entries = std::min<qsizetype>(total, lkjsonCast<TlkJSONlist>(found)->Count());
    // The header, the filled rows and the empty row that the last append leaves.
    grid.reserveRows(static_cast<int>(std::min<qsizetype>(entries + 2, INT_MAX)));
}

} // namespace

void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows) {
    const QString items = QStringLiteral("items");
    const QString slugName = QStringLiteral("slug");
    const QString priceName = QStringLiteral("p");
    const QString timeName = QStringLiteral("t");

    // Read before the grid changes, so that a "total" of the wrong kind leaves the old table.
    const int total = reply.getInt(QStringLiteral("total"));

    // Looked up once: by name per cell, the look-up would cost as much as the cell.
    const int colRow = grid.columnIndex(QStringLiteral("Col_Row"));
    const int colTitle = grid.columnIndex(QStringLiteral("Col_Title"));
    const int colPrice = grid.columnIndex(QStringLiteral("Col_Price"));
    const int colUpdatedTime = grid.columnIndex(QStringLiteral("Col_UpdatedTime"));

    int counter = 1;
    {
        // The view learns of the new rows once, when this scope ends, also by an EInvalidCast:
        // the rows written before the failure are then shown.
        const TGridUpdate update(grid);
        grid.ClearNormalCells();
        grid.setRowCount(2); // header and row 1, whose Row cell survived the clearing
        reserveRows(reply, items, total, grid);

        Titles titles;
        for (int position = 0; position < total; ++position) {
            const TlkJSONlist* list = lkjsonCast<TlkJSONlist>(reply.OldGetField(items));
            // Without "items", or past its end, no later position can give a row either:
            // stopping here keeps a huge "total" from spinning through positions that hold
            // nothing.
            if (!list)
                break;
            const TlkJSONbase* element = list->GetChild(position);
            if (!element)
                break;
            const TlkJSONobject* entry = lkjsonCast<TlkJSONobject>(element);
            const QStringView slug = entry->getStringView(slugName);
            const int symbol = IndexOfRateSymbol(slug);
            if (symbol == -1)
                continue;

            // Cells in the order Row, Title, Price, Update Time: a read that fails leaves the
            // cells before it written.
            grid.AddRow();
            grid.setCellAt(colRow, counter, RowNumber(counter).text());
            grid.setCellAt(colTitle, counter, titles.of(symbol));
            grid.setCellAt(colPrice, counter, entry->getStringView(priceName));
            grid.setCellAt(colUpdatedTime, counter, entry->getStringView(timeName));
            ++counter;
        }

        // The last append left one empty row below the filled ones (or row 1 when nothing
        // filled).
        grid.RemoveRows();
    }
    totalRows.setVisible(true);
    totalRows.setText(QString::number(counter - 1));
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

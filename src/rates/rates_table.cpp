#include "rates/rates_table.h"

#include "rates/lkjson.h"
#include "rates/rate_symbols.h"
#include "widgets/adv_column_grid.h"

#include <QLabel>

void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows) {
    const QString colRow = QStringLiteral("Col_Row");
    const QString colTitle = QStringLiteral("Col_Title");
    const QString colPrice = QStringLiteral("Col_Price");
    const QString colUpdatedTime = QStringLiteral("Col_UpdatedTime");

    // Read before the grid changes, so that a "total" of the wrong kind leaves the old table.
    const int total = reply.getInt(QStringLiteral("total"));

    grid.ClearNormalCells();
    grid.setRowCount(2); // header and row 1, whose Row cell survived the clearing

    int counter = 1;
    for (int position = 0; position < total; ++position) {
        const TlkJSONlist* items =
            lkjson_cast<TlkJSONlist>(reply.OldGetField(QStringLiteral("items")));
        // Without "items", or past its end, no later position can give a row either: stopping
        // here keeps a huge "total" from spinning through positions that hold nothing.
        if (!items)
            break;
        const TlkJSONbase* element = items->GetChild(position);
        if (!element)
            break;
        const TlkJSONobject* entry = lkjson_cast<TlkJSONobject>(element);
        const QString slug = entry->getString(QStringLiteral("slug"));
        if (IndexOfRateSymbol(slug) == -1)
            continue;

        grid.AddRow();
        grid.setCell(colRow, counter, QString::number(counter));
        grid.setCell(colTitle, counter, GetRateTitle(slug));
        grid.setCell(colPrice, counter, entry->getString(QStringLiteral("p")));
        grid.setCell(colUpdatedTime, counter, entry->getString(QStringLiteral("t")));
        ++counter;
    }

    // The last append left one empty row below the filled ones (or row 1 when nothing filled).
    grid.RemoveRows();
    totalRows.setVisible(true);
    totalRows.setText(QString::number(counter - 1));
}

#include "halvo/app/rates_grid.h"

#include "halvo/rates/rate_rows.h"
#include "halvo/rates/rate_symbols.h"
#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QLabel>

#include <algorithm>
#include <array>
#include <climits>

namespace {

using halvo::rates::PriceChange;
using halvo::rates::TRateRow;
using halvo::rates::TRatesBasis;
using halvo::rates::TRatesComparison;
using halvo::rates::TRatesFill;
using halvo::widgets::TCellMark;
using halvo::widgets::TGridColumn;
using halvo::widgets::TGridUpdate;

// The service's text, shown: its controls as marks.
QString shown(std::string_view utf8) {
    return halvo::text::withVisibleControls(halvo::text::qStringFromUtf8(utf8));
}

// The Price cells' marks, read from the comparison when a cell is painted or described.
class RatesMarks final : public halvo::widgets::TCellMarks {
public:
    explicit RatesMarks(std::shared_ptr<const TRatesComparison> comparison)
        : FComparison(std::move(comparison)), FNote(goneNote(*FComparison)) {}

    TCellMark markOf(int dataRow, QStringView text) const override {
        const halvo::rates::TRowChange row =
            FComparison->rowChange(static_cast<std::size_t>(dataRow),
                                   halvo::text::utf16ToUtf8(halvo::text::unitsOf(text)));
        TCellMark mark;
        if (!row.known)
            return mark;
        const PriceChange& change = row.change;
        switch (change.kind) {
        case PriceChange::Kind::Same:
            mark.kind = TCellMark::Kind::Same;
            break;
        case PriceChange::Kind::Up:
        case PriceChange::Kind::Down:
            mark.kind =
                change.kind == PriceChange::Kind::Up ? TCellMark::Kind::Up : TCellMark::Kind::Down;
            mark.change = QString::fromStdString(change.delta);
            if (!change.percent.empty())
                mark.change += QStringLiteral(" (") + QString::fromStdString(change.percent) + u')';
            break;
        case PriceChange::Kind::Changed:
            mark.kind = TCellMark::Kind::Changed;
            mark.change = QStringLiteral("changed");
            break;
        case PriceChange::Kind::Added:
        case PriceChange::Kind::Removed:
            mark.kind = TCellMark::Kind::Added;
            mark.change = QStringLiteral("new");
            break;
        }
        mark.words = shown(halvo::rates::describeChange(change, row.before, row.since));
        return mark;
    }
    QString note() const override { return FNote; }

private:
    // "Gone since 14:03:21: <title> [ usd ] (was 589,500)", a line for each rate.
    static QString goneNote(const TRatesComparison& comparison) {
        QStringList lines;
        for (const halvo::rates::TGoneRate& gone : comparison.gone()) {
            const QString slug =
                RateSymbols.at(static_cast<std::size_t>(gone.symbol)).slug.toString();
            QString line = GetRateTitle(slug) + QStringLiteral(": gone since ") +
                           QString::fromStdString(gone.since) + QStringLiteral(" (was ") +
                           shown(gone.price);
            if (gone.rows > 1)
                line += QStringLiteral(", and %1 more rows").arg(gone.rows - 1);
            lines << line + u')';
        }
        return lines.join(u'\n');
    }

    std::shared_ptr<const TRatesComparison> FComparison;
    QString FNote;
};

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
    // fill: null when the rows are not compared.
    GridRows(TAdvColumnGrid& grid, TRatesFill* fill)
        // Looked up once: by name per cell, the look-up would cost as much as the cell.
        : FGrid(grid), FFill(fill), FColRow(grid.columnIndex(QStringLiteral("Col_Row"))),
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
        if (FFill && entries > 0)
            FFill->reserve(static_cast<std::size_t>(entries));
    }

    void row(const TRateRow& row) override {
        // Cells in the order Row, Title, Price, Update Time: a read that fails leaves the cells
        // before it written.
        FGrid.AddRow();
        FGrid.setCellAt(FColRow, FCounter, RowNumber(FCounter).text());
        FGrid.setCellAt(FColTitle, FCounter, row.title());
        const QStringView price = row.price();
        FGrid.setCellAt(FColPrice, FCounter, price);
        FGrid.setCellAt(FColUpdatedTime, FCounter, row.time());
        ++FCounter;
        if (FFill)
            FFill->row(row.symbol(), utf8Of(price));
    }

    int priceColumn() const { return FColPrice; }

private:
    // The price's UTF-8, valid until the next row. Prices are short and mostly ASCII: those are
    // narrowed unit by unit, which costs a tenth of a general conversion at this length.
    std::string_view utf8Of(QStringView price) {
        const std::u16string_view units = halvo::text::unitsOf(price);
        if (units.size() <= FAscii.size()) {
            std::size_t at = 0;
            for (; at < units.size() && units[at] < 0x80; ++at)
                FAscii[at] = static_cast<char>(units[at]);
            if (at == units.size())
                return std::string_view(FAscii.data(), at);
        }
        FUtf8.resize(halvo::text::utf8Capacity(units));
        FUtf8.resize(halvo::text::utf16ToUtf8(units, FUtf8.data()));
        return FUtf8;
    }

    TAdvColumnGrid& FGrid;
    TRatesFill* FFill;
    std::array<char, 32> FAscii{};
    std::string FUtf8; // the price's UTF-8, its room reused from row to row
    const int FColRow;
    const int FColTitle;
    const int FColPrice;
    const int FColUpdatedTime;
    int FCounter = 1;
};

int fill(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows, TRatesFill* marks) {
    // Read before the grid changes, so that a "total" of the wrong kind leaves the old table.
    const int total = halvo::rates::readTotal(reply);
    GridRows rows(grid, marks);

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
    return rows.priceColumn();
}

} // namespace

void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows) {
    fill(reply, grid, totalRows, nullptr);
}

void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows,
                    std::shared_ptr<const TRatesBasis>& basis, const QString& time,
                    halvo::rates::TRatesSeen& seen) {
    TRatesFill marks(basis, time.toStdString());
    const int priceColumn = fill(reply, grid, totalRows, &marks);
    TRatesFill::TOutcome outcome = marks.finish();
    QString note;
    if (basis) {
        const auto shownMarks = std::make_shared<RatesMarks>(outcome.comparison);
        note = shownMarks->note();
        grid.setCellMarks(priceColumn, shownMarks);
    }
    // Gone rates have no row to be told in: the count beside the table says them.
    totalRows.setToolTip(halvo::text::plainToolTip(note));
    totalRows.setAccessibleDescription(note);
    basis = std::move(outcome.basis);
    seen = std::move(outcome.seen);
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

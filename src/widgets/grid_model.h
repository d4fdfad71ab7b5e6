// TGridModel: the cell store behind TAdvColumnGrid. Holds the column descriptions and, for the
// data rows, one row-major array of small cell records whose text lives in a TCellTextStore; the
// view's model row r is the grid's row r + 1, because the grid's header row 0 is shown as the
// horizontal header and never stored as a cell row.
//
// Batches: between beginBatch and the matching endBatch the model changes its rows and cells
// without telling the views; to them it keeps the rows that they were last told of (rows since
// removed read as empty). endBatch then tells them once: rows removed, cells changed, rows
// inserted. Outside a batch every change is announced as it happens. dataRows() and text() always
// give the present state.
//
// A cell whose text is the decimal form of a number (digits only, no leading zero, below 2^32 - 1:
// the Row column's "1", "2", ...) keeps the number in its own record and no text: its text is
// formed whenever it is read, the same as the one written. Other texts go to the text store, each
// column pooling its short ones, so a text repeated down a column is held once.
//
// What views are given of a cell (DisplayRole, and so what is painted and what a screen reader
// is told) is its text as shown: the start of a long text only, controls as their marks, so that
// a price "\u202E0001" reads as received and a 300 MB cell is never laid out. kWholeTextRole
// gives a longer start, for a tooltip of a cell that is cut off. The copies read textView.
//
// Error contract: indices are checked by TAdvColumnGrid before they reach the model; the model
// itself throws only std::bad_alloc.
#pragma once

#include "cell_text_store.h"
#include "halvo/memory/large_memory.h"
#include "halvo/widgets/adv_column_grid.h"
#include "halvo/widgets/adv_column_grid_marks.h"

#include <QAbstractTableModel>
#include <QColor>

#include <array>
#include <memory>
#include <vector>

namespace halvo::widgets {

// Room for the digits of a cell that keeps a number instead of its text.
struct TCellDigits {
    std::array<char16_t, 10> units;
};

class TGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TGridModel(QObject* parent = nullptr);

    // A cell's text as a tooltip tells it (see above).
    static constexpr int kWholeTextRole = Qt::UserRole + 1;
    // The words of the cell's mark (see adv_column_grid_marks.h), or nothing.
    static constexpr int kMarkWordsRole = Qt::UserRole + 2;
    // How much of a cell's text is shown in it, and told in its tooltip, before an ellipsis.
    static constexpr qsizetype kShownUnits = 2048;
    static constexpr qsizetype kToolTipUnits = 4000;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<TGridColumn>& columns() const { return FColumns; }
    void setColumns(const QList<TGridColumn>& columns);
    void setHeaderText(int column, const QString& text);

    int dataRows() const { return FDataRows; }
    void setDataRows(int rows);
    // Room for that many data rows without moving the cells again; changes nothing else. The
    // spare room is given back when the rows stop well short of it (see trimCells).
    void reserveRows(int rows);
    void appendRow();
    void removeLastRow();
    void clearFrom(int firstColumn);

    // dataRow and column are 0-based positions in the stored rows. The view lives until the cell
    // changes or digits is written again (a number's text is formed in digits).
    QStringView textView(int dataRow, int column, TCellDigits& digits) const;
    QString text(int dataRow, int column) const;
    void setText(int dataRow, int column, QStringView text);

    // Bytes that the cells hold: the cell records (spare room included) and the text store.
    std::size_t memoryBytes() const;

    // Every data cell answers foreground (text colour) and toolTip for ForegroundRole and
    // ToolTipRole; an invalid colour and an empty text give the view's own again.
    void setCellNote(const QColor& foreground, const QString& toolTip);
    QColor noteForeground() const { return FNoteForeground; }
    QString noteToolTip() const { return FNoteToolTip; }

    // The marks of one column's cells; null: none. Clearing the cells of that column drops them,
    // since they describe the texts that were there.
    void setMarks(int column, std::shared_ptr<const TCellMarks> marks);
    TCellMark markOf(int dataRow, int column) const;
    const TCellMarks* marks() const { return FMarks.get(); }

    // Nest; the outermost endBatch announces what changed since the outermost beginBatch.
    void beginBatch();
    void endBatch();

private:
    std::size_t offset(int dataRow, int column) const;
    void resizeRows(int rows);
    void releaseRows(int fromRow);
    void compactText();
    void trimCells();
    TCellText store(int column, QStringView text);
    void noteChanged(int dataRow, int firstColumn, int lastColumn);

    QList<TGridColumn> FColumns;
    std::vector<TCellText, halvo::LargeAllocator<TCellText>> FCells;
    TCellTextStore FText;
    int FDataRows = 0;
    int FShownRows = 0; // the rows that the views know of: FDataRows outside a batch
    int FBatchDepth = 0;
    // Within a batch: the rectangle of cells changed among the shown rows, if any.
    int FChangedTop = -1;
    int FChangedBottom = -1;
    int FChangedLeft = -1;
    int FChangedRight = -1;
    QColor FNoteForeground;
    QString FNoteToolTip;
    std::shared_ptr<const TCellMarks> FMarks;
    int FMarkedColumn = -1;
};

} // namespace halvo::widgets

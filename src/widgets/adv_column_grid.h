// TAdvColumnGrid: the rates grid. A read-only table of text cells with named columns, one fixed
// header row (row 0, shown as the horizontal header) and one fixed column (column 0, bold on the
// button-face colour), and alternating row bands in the columns that ask for them.
//
// Rows are counted the grid's way: row 0 is the header row, data rows are 1 and up, and
// RowCount() includes the header row. Cell text lives in one contiguous buffer, so appending rows
// one at a time stays cheap for replies with a hundred thousand entries.
//
// Error contract: looking up a column name that the grid does not have, or a row outside
// 0 .. RowCount() - 1, is a programming error and throws EGridError; nothing else throws.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTableView>

#include <stdexcept>

class TGridModel;

// The grid unit's own error: a column or row that the grid does not have.
class EGridError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TGridColumn {
    QString Name;
    QString Header;
    int Width = 64;
    Qt::Alignment CellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment HeaderAlignment = Qt::AlignCenter;
    bool ReadOnly = true;
    bool Bands = false;
};

class TAdvColumnGrid : public QTableView {
    Q_OBJECT

public:
    explicit TAdvColumnGrid(QWidget* parent = nullptr);
    ~TAdvColumnGrid() override;

    // Replaces the columns; existing data rows are kept, each resized to the new column count.
    void setColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& columns() const;

    // Position of the first column whose Name equals name exactly, or -1.
    int ColumnByName(const QString& name) const;

    int RowCount() const;       // header row included
    void setRowCount(int rows); // header row included, at least 1; new rows are empty
    void AddRow();              // one empty row below the last
    void RemoveRows();          // removes the last data row; the header row always stays
    void ClearNormalCells();    // empties every cell outside the header row and the fixed column

    // Row 0 is the header row: reading or writing it reads or writes the column's header text.
    QString Cell(const QString& columnName, int row) const;
    void setCell(const QString& columnName, int row, const QString& text);
    void setCellInt(const QString& columnName, int row, int value);

    QColor PrimaryColor() const;
    void setPrimaryColor(const QColor& color);
    QColor SecondaryColor() const;
    void setSecondaryColor(const QColor& color);
    // The background painted for data cell (row, column): in a banded column, PrimaryColor on odd
    // rows (1, 3, ...) and SecondaryColor on even rows; the fixed colour in the fixed column; the
    // view's base colour in any other column.
    QColor BandColor(int row, int column) const;

    int FixedRowHeight() const;
    void setFixedRowHeight(int height);
    int FixedColWidth() const;
    void setFixedColWidth(int width);
    int DefaultRowHeight() const;
    void setDefaultRowHeight(int height);

private:
    int columnOrThrow(const QString& name) const;
    void checkRow(int row) const;
    void applyColumnWidths();

    TGridModel* FModel;
    QColor FPrimaryColor;
    QColor FSecondaryColor;
    int FFixedColWidth = 40;
};

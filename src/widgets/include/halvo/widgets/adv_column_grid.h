// TAdvColumnGrid: the rates grid. A read-only table of text cells with named columns, one fixed
// header row (row 0, shown as the horizontal header) and one fixed column (column 0, bold on the
// button-face colour), and alternating row bands in the columns that ask for them.
//
// Rows are counted the grid's way: row 0 is the header row, data rows are 1 and up, and
// RowCount() includes the header row. A cell costs eight bytes plus its text, which lives in a few
// large chunks shared by all cells; a text repeated down a column is held once, and a number such
// as the Row column's is held in the cell itself, so that a grid of a few hundred thousand rows
// stays small.
//
// The cells are read-only but can be selected: a drag, Shift+click, Ctrl+click, Ctrl+A or
// Shift+arrows select cells, and a press on a cell of the fixed column selects its whole row (a
// drag or Shift+click from there, whole rows). The selection, or the whole table, leaves the grid
// as tab-separated text through Copy (Ctrl+C) and Copy all rows (Ctrl+Shift+C), or as a CSV file
// through Save as CSV... (Ctrl+S); the right-click menu offers the three, and their keys work
// while the grid has the focus. The texts are formed as grid_export.h says; the file is written
// as grid_save.h says.
//
// Between BeginUpdate and EndUpdate (or within a TGridUpdate) the grid's own operations work as
// always, but the view is told of the changes only once, at the end: a fill of many rows then
// costs one notification instead of several per row.
//
// Error contract: looking up a column name that the grid does not have, a column position or a
// row outside the grid, is a programming error and throws EGridError; running out of memory
// throws std::bad_alloc; nothing else throws.
#pragma once

#include "halvo/widgets/adv_column_grid_marks.h"
#include "halvo/widgets/grid_export.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTableView>

#include <cstddef>
#include <memory>
#include <stdexcept>

class QAction;
class QMenu;

namespace halvo::widgets {

class TGridModel;
struct TCellDigits;

// The grid unit's own error: a column or row that the grid does not have.
class EGridError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TGridColumn {
    QString Name;
    QString header;
    int width = 64;
    Qt::Alignment cellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment headerAlignment = Qt::AlignCenter;
    bool readOnly = true;
    bool Bands = false;
};

} // namespace halvo::widgets

class TAdvColumnGrid : public QTableView {
    Q_OBJECT

public:
    explicit TAdvColumnGrid(QWidget* parent = nullptr);
    ~TAdvColumnGrid() override;

    // Replaces the columns; existing data rows are kept, each resized to the new column count.
    void setColumns(const QList<halvo::widgets::TGridColumn>& columns);
    const QList<halvo::widgets::TGridColumn>& columns() const;

    // Position of the first column whose Name equals name exactly, or -1.
    int columnByName(const QString& name) const;
    // The same position, or EGridError when no column has that name.
    int columnIndex(const QString& name) const;

    int RowCount() const;       // header row included
    void setRowCount(int rows); // header row included, at least 1; new rows are empty
    void AddRow();              // one empty row below the last
    // Room for a RowCount of up to rows, so that the AddRows of a fill of known length do not
    // move the cells again and again; changes nothing that the grid shows or returns. A count at
    // or below the present one changes nothing. Room that the rows stop well short of is given
    // back at the outermost EndUpdate, or outside an update when rows are removed.
    void reserveRows(int rows);
    void RemoveRows();       // removes the last data row; the header row always stays
    void ClearNormalCells(); // empties every cell outside the header row and the fixed column

    // Row 0 is the header row: reading or writing it reads or writes the column's header text.
    QString cell(const QString& columnName, int row) const;
    void setCell(const QString& columnName, int row, const QString& text);
    void setCellInt(const QString& columnName, int row, int value);
    // The same by column position, for callers that write many rows of known columns.
    void setCellAt(int column, int row, QStringView text);

    // Nest; the outermost EndUpdate tells the view of every change made since BeginUpdate.
    void BeginUpdate();
    void EndUpdate();

    QColor PrimaryColor() const;
    void setPrimaryColor(const QColor& color);
    QColor SecondaryColor() const;
    void setSecondaryColor(const QColor& color);
    // The background painted for data cell (row, column): in a banded column, PrimaryColor on odd
    // rows (1, 3, ...) and SecondaryColor on even rows; the fixed colour in the fixed column; the
    // view's base colour in any other column.
    QColor bandColor(int row, int column) const;

    // Rows left over from an earlier fill: every data cell is drawn in outdatedTextColor() and
    // shows toolTip; an empty toolTip draws them as current again. Rows written later share the
    // state until it is changed.
    // Assistive technology is told the same text as the grid's and the cells' description.
    void setOutdated(const QString& toolTip);
    bool outdated() const;
    QString outdatedNote() const; // the toolTip, or empty while the rows are current
    static QColor outdatedTextColor();

    // What changed in the cells of one column since an earlier fill (adv_column_grid_marks.h):
    // drawn after each cell's text (the text itself is never cut for it), said in the cell's
    // tooltip and accessible description, and the marks' note in the grid's description. The
    // copies, the CSV file and the cells' texts are the texts alone. ClearNormalCells drops the
    // marks; null drops them too.
    void setCellMarks(int column, std::shared_ptr<const halvo::widgets::TCellMarks> marks);
    // The mark of data cell (row, column), row counted the grid's way; Kind::None where none.
    halvo::widgets::TCellMark cellMark(int row, int column) const;
    QString marksNote() const;
    // Marks are drawn in these, which keep more than 4.5:1 against both bands and the fixed
    // column's face; on a selected cell, in the selection's text colour.
    static QColor markColor(halvo::widgets::TCellMark::Kind kind);
    // The grid's description: the outdated note, then the marks' note, a line each.
    QString tableNote() const;

    int FixedRowHeight() const;
    void setFixedRowHeight(int height);
    // The fixed column's least width; the column is wider when its widest row number needs it.
    int FixedColWidth() const;
    void setFixedColWidth(int width);
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);

    // Every row, the header row first, every column.
    halvo::widgets::TCellBlock allRows() const;
    // The selected data cells as tab-separated text; empty when no cell is selected.
    QString selectedText() const;

    // Bytes that the cells hold: the cell records, their spare room and their texts.
    std::size_t memoryBytes() const;

    // The right-click menu, for its owner to add commands of its own at the end.
    QMenu* contextMenu() const { return FMenu; }

    // The commands of the right-click menu.
    void copySelection(); // leaves the clipboard alone when no cell is selected
    void copyAllRows();
    void saveAsCsv(); // asks for the file, then saves; a failure is shown in a warning box

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void checkRow(int row) const;
    void applyColumnWidths();
    void fitFixedColumn();
    void createCommands();
    void updateCommands();
    QStringView dataText(int row, int column, halvo::widgets::TCellDigits& digits) const;
    // Tells assistive technology that the current cell has the focus, or no longer has it.
    void notifyCellFocus(bool focused);

    halvo::widgets::TGridModel* FModel;
    QColor FPrimaryColor;
    QColor FSecondaryColor;
    int FFixedColWidth = 40;
    QMenu* FMenu = nullptr;
    QAction* FCopyAction = nullptr;
    // The last press was on the fixed column: until a key moves without Shift, selecting goes by
    // whole rows.
    bool FPickingRows = false;
};

namespace halvo::widgets {

// BeginUpdate for the lifetime of the object: the view learns of the changes when it ends,
// also when it ends because an exception leaves the scope.
class TGridUpdate {
public:
    explicit TGridUpdate(TAdvColumnGrid& grid) : FGrid(grid) { FGrid.BeginUpdate(); }
    ~TGridUpdate() { FGrid.EndUpdate(); }
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;

private:
    TAdvColumnGrid& FGrid;
};

} // namespace halvo::widgets

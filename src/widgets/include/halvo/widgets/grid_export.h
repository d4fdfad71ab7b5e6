// The texts that leave the rates grid: a block of cells as tab-separated text for the clipboard,
// or as CSV bytes for a file, and the block that a selection of cells stands for. Plain functions
// over cell texts; no widget is needed.
//
// Tab-separated text: the cells of a row joined by one tab, every row ended by "\n" (LF), rows
// top to bottom. A tab, CR or LF inside a cell would start a new cell or row where a spreadsheet
// pastes it, so each one becomes a single space; every other character is kept as it is.
//
// Both forms write a cell so that it cannot run and cannot reorder what is read:
// - a cell that, after any leading spaces and controls (tab, CR, NUL, ...), starts with '=', '+',
// '-' or '@'
//   and is not a plain number gets a leading apostrophe, which spreadsheets take as "text" (a
//   plain number: an optional sign, then digits, ASCII, Arabic-Indic or Persian, grouped by ','
//   or U+066C, maybe with a fraction after '.' or U+066B: "-12.5", "+3", "-1,250", U+06F1 U+066B
//   U+06F5);
// - NUL and the other C0/C1 controls (tab, CR and LF aside) are written as spaces;
// - bidirectional controls are written as their marks (halvo/text/visible_controls.h).
// The grid's own copies of the texts keep the exact characters.
//
// CSV (RFC 4180): the cells of a row joined by ",", every row ended by CRLF, encoded as UTF-8
// without a byte order mark. A field is quoted, with each double quote doubled, when it holds a
// comma, a double quote, CR or LF, and also when it starts or ends with a space or starts with
// U+FEFF: readers that trim unquoted fields, or take a leading U+FEFF for a byte order mark, then
// still read the cell's text exactly.
//
// Error contract: running out of memory throws std::bad_alloc; nothing else throws.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace halvo::widgets {

// A rectangle of cell texts: text(row, column) for rows 0..rows-1 and columns 0..columns-1. The
// views it hands out need to live only until the next call.
struct TCellBlock {
    int rows = 0;
    int columns = 0;
    std::function<QStringView(int row, int column)> text;
};

QString tsvText(const TCellBlock& block);
QByteArray csvBytes(const TCellBlock& block);

// A block over texts held row by row; a row shorter than the longest reads empty past its end.
// The rows must outlive the block.
TCellBlock blockOfRows(const std::vector<std::vector<QString>>& rows);

// Cells from top to bottom and left to right, both ends included.
struct TCellRange {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// What a selection of cells copies as: the rows that hold a selected cell, top to bottom, and the
// columns that hold one, left to right, whatever the order in which the ranges were selected. A
// rectangle copies as itself, whole rows as those rows; in any other shape, a cell of those rows
// and columns that is not selected copies as empty. Rows and columns that hold no selected cell
// are left out, so two rows picked far apart copy as two adjacent rows.
class TSelectionShape {
public:
    explicit TSelectionShape(const std::vector<TCellRange>& ranges);

    bool isEmpty() const { return FRows.empty(); }
    const std::vector<int>& rows() const { return FRows; }
    const std::vector<int>& columns() const { return FColumns; }
    // Whether the cell at rows()[rowAt], columns()[columnAt] is selected.
    bool isSelected(int rowAt, int columnAt) const;

private:
    std::vector<int> FRows;
    std::vector<int> FColumns;
    std::vector<bool> FSelected; // row-major over FRows x FColumns
};

// The shape's block, read from the grid's cells through text(row, column). The shape must
// outlive the block.
TCellBlock selectedBlock(const TSelectionShape& shape,
                         std::function<QStringView(int row, int column)> text);

} // namespace halvo::widgets

// Accessibility of TAdvColumnGrid for screen readers. A reply may fill the grid with hundreds of
// thousands of rows, and Qt's own table interface makes every cell a child: a client that walks
// them (a dump, a screen reader's table commands) then reads millions of objects. The grid's
// interface offers as children only the column headers and the cells in sight, while its table
// interface still gives the whole row and column counts and any cell by its row and column.
//
// Cell interfaces have no QObject of their own: the grid's interface registers them with Qt's
// cache by row and column and removes them when the rows change, when they have long left the
// sight, or when it goes itself. A cell is focused only while the grid has the focus.
//
// Rates of an earlier call (TAdvColumnGrid::setOutdated) are said so: the grid's note is the
// description of the grid and of each cell. A marked cell's description starts with its mark's
// words ("up 500 from 589,500 (+0.08%) since 14:03:21"), and the marks' note (rates that are
// gone) follows the grid's.
#pragma once

#include <QModelIndex>

class QAccessibleInterface;
class TAdvColumnGrid;

namespace halvo::widgets {

// Makes Qt ask for the grid's interface; safe to call any number of times.
void installGridAccessibleFactory();

// The interface of the cell at the model's index, or nullptr when the grid has no such cell or
// no interface was asked for yet.
QAccessibleInterface* gridCellAccessible(TAdvColumnGrid* grid, const QModelIndex& index);

} // namespace halvo::widgets

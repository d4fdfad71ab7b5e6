// The rates grid: its columns, and its fill from the service's reply (the rows that
// halvo::rates::visitRateRows hands out, numbered, then their count in the label).
//
// The grid is written within one TGridUpdate, so that its view is told of the new rows once.
//
// Error contract: a member or element of the wrong JSON kind throws EInvalidCast. A wrong
// "total" leaves the grid as it was; a failure inside the visit leaves the rows written so far
// (and the empty row appended last), shown in the grid's view, and the label untouched. The grid
// must have the columns Col_Row, Col_Title, Col_Price and Col_UpdatedTime, or EGridError is
// thrown before the grid changes.
#pragma once

#include "halvo/widgets/adv_column_grid.h"

#include <QList>

class QLabel;
class TlkJSONobject;

// The rates grid's columns, the only place they are written: the fixed Row column (numbers,
// centred) and three banded text columns, Title, Price and Update Time. No failure modes.
QList<halvo::widgets::TGridColumn> ratesGridColumns();

void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows);

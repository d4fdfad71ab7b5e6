// The fill of the rates grid from the rates service's reply: one numbered row per entry of
// "items" whose slug is catalogued, in the reply's order, then the row count in the label.
//
// Reply shape read: {"total": number, "items": [{"slug": string, "p": string, "t": string}]}.
// "total" is read first, before the grid is touched; the visit covers positions 0 .. total - 1
// and ends at the end of "items" (or at once when "items" is absent).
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

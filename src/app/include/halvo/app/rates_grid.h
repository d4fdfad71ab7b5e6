// The rates grid: its columns, and its fill from the service's reply (the rows that
// halvo::rates::visitRateRows hands out, numbered, then their count in the label).
//
// A fill given the basis of the last successful one marks each price against the last fill that
// had its rate (rates_basis.h): the Price cells draw an arrow and the change, their tooltip and
// description say it in words, and the rates that are gone are named in the grid's description
// and in the count label's tooltip and description. The basis becomes this fill's once the fill
// has completed; a fill that fails leaves it, and the what-was-seen record, as they were.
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

#include "halvo/rates/rates_basis.h"
#include "halvo/rates/rates_seen.h"

#include <QList>

#include <memory>

class QLabel;
class TlkJSONobject;

// The rates grid's columns, the only place they are written: the fixed Row column (numbers,
// centred) and three banded text columns, Title, Price and Update Time. No failure modes.
QList<halvo::widgets::TGridColumn> ratesGridColumns();

// Without marks.
void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows);
// basis: null before the first successful fill; time: this fill's "HH:mm:ss", which later marks
// say they are since.
void FillRatesTable(const TlkJSONobject& reply, TAdvColumnGrid& grid, QLabel& totalRows,
                    std::shared_ptr<const halvo::rates::TRatesBasis>& basis, const QString& time,
                    halvo::rates::TRatesSeen& seen);

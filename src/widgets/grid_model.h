// TGridModel: the cell store behind TAdvColumnGrid. Holds the column descriptions and the text of
// the data rows in one row-major buffer; the view's model row r is the grid's row r + 1, because
// the grid's header row 0 is shown as the horizontal header and never stored as a cell row.
//
// Error contract: indices are checked by TAdvColumnGrid before they reach the model; the model
// itself throws nothing.
#pragma once

#include "widgets/adv_column_grid.h"

#include <QAbstractTableModel>

#include <vector>

class TGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TGridModel(QObject* parent = nullptr);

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
    void appendRow();
    void removeLastRow();
    void clearFrom(int firstColumn);

    // dataRow and column are 0-based positions in the stored rows.
    const QString& text(int dataRow, int column) const;
    void setText(int dataRow, int column, const QString& text);

private:
    std::size_t offset(int dataRow, int column) const;

    QList<TGridColumn> FColumns;
    std::vector<QString> FCells;
    int FDataRows = 0;
};

#include "widgets/grid_model.h"

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FDataRows;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns.at(index.column()).CellAlignment);
    default:
        return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The vertical header is hidden; it still answers with the grid's own row numbers.
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    if (section < 0 || section >= FColumns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FColumns.at(section).Header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns.at(section).HeaderAlignment);
    default:
        return {};
    }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
    // No cell of this grid is ever editable, whatever the column's ReadOnly says.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TGridModel::setColumns(const QList<TGridColumn>& columns) {
    beginResetModel();
    const int oldCount = static_cast<int>(FColumns.size());
    const int newCount = static_cast<int>(columns.size());
    if (oldCount != newCount) {
        std::vector<QString> cells(static_cast<std::size_t>(FDataRows) *
                                   static_cast<std::size_t>(newCount));
        const int kept = std::min(oldCount, newCount);
        for (int row = 0; row < FDataRows; ++row)
            for (int column = 0; column < kept; ++column)
                cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(newCount) +
                      static_cast<std::size_t>(column)] = std::move(FCells[offset(row, column)]);
        FCells = std::move(cells);
    }
    FColumns = columns;
    endResetModel();
}

void TGridModel::setHeaderText(int column, const QString& text) {
    FColumns[column].Header = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void TGridModel::setDataRows(int rows) {
    if (rows > FDataRows) {
        beginInsertRows(QModelIndex(), FDataRows, rows - 1);
        FCells.resize(static_cast<std::size_t>(rows) * FColumns.size());
        FDataRows = rows;
        endInsertRows();
    } else if (rows < FDataRows) {
        beginRemoveRows(QModelIndex(), rows, FDataRows - 1);
        FCells.resize(static_cast<std::size_t>(rows) * FColumns.size());
        FDataRows = rows;
        endRemoveRows();
    }
}

void TGridModel::appendRow() {
    // std::vector grows geometrically, so a long run of appends costs amortised O(1) each.
    beginInsertRows(QModelIndex(), FDataRows, FDataRows);
    FCells.resize(FCells.size() + FColumns.size());
    ++FDataRows;
    endInsertRows();
}

void TGridModel::removeLastRow() {
    if (FDataRows > 0)
        setDataRows(FDataRows - 1);
}

void TGridModel::clearFrom(int firstColumn) {
    const int columns = static_cast<int>(FColumns.size());
    if (FDataRows == 0 || firstColumn >= columns)
        return;
    for (int row = 0; row < FDataRows; ++row)
        for (int column = firstColumn; column < columns; ++column)
            FCells[offset(row, column)].clear();
    Q_EMIT dataChanged(index(0, firstColumn), index(FDataRows - 1, columns - 1), {Qt::DisplayRole});
}

const QString& TGridModel::text(int dataRow, int column) const {
    return FCells[offset(dataRow, column)];
}

void TGridModel::setText(int dataRow, int column, const QString& text) {
    FCells[offset(dataRow, column)] = text;
    const QModelIndex changed = index(dataRow, column);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

std::size_t TGridModel::offset(int dataRow, int column) const {
    return static_cast<std::size_t>(dataRow) * static_cast<std::size_t>(FColumns.size()) +
           static_cast<std::size_t>(column);
}

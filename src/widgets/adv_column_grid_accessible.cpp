// The grid's interface, its column headers' and its cells'. A cell interface names its cell by
// model row and column; the rows change with every fill, so the grid's interface drops the cells
// whenever the model's rows or columns change, and a cell of a row that is gone reports itself
// invalid rather than another row's text.
#include "adv_column_grid_accessible.h"

#include "grid_model.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <QWindow>

#include <unordered_map>

namespace {

// Cell interfaces kept beyond those in sight before the ones out of sight are dropped: a screen
// reader that moves back a little finds the same objects, one that reads on through many rows
// does not make the cache grow with it.
constexpr std::size_t kSpareCells = 256;

QAccessibleInterface* gridInterface(TAdvColumnGrid* grid) {
    return grid ? QAccessible::queryAccessibleInterface(grid) : nullptr;
}

// The rows and columns of the model that the viewport shows, at least in part.
struct TSight {
    int firstRow = 0;
    int rows = 0;
    int firstColumn = 0;
    int columns = 0;

    bool holds(int row, int column) const {
        return row >= firstRow && row < firstRow + rows && column >= firstColumn &&
               column < firstColumn + columns;
    }
};

TSight sightOf(const TAdvColumnGrid& grid) {
    TSight sight;
    const QAbstractItemModel* model = grid.model();
    const int rowCount = model->rowCount();
    const int columnCount = model->columnCount();
    const QRect port = grid.viewport()->rect();
    if (columnCount > 0 && !port.isEmpty()) {
        const int first = grid.columnAt(0);
        const int last = grid.columnAt(port.width() - 1);
        if (first >= 0) {
            sight.firstColumn = first;
            sight.columns = (last >= 0 ? last : columnCount - 1) - first + 1;
        }
    }
    if (rowCount > 0 && sight.columns > 0) {
        const int first = grid.rowAt(0);
        const int last = grid.rowAt(port.height() - 1);
        if (first >= 0) {
            sight.firstRow = first;
            sight.rows = (last >= 0 ? last : rowCount - 1) - first + 1;
        }
    }
    return sight;
}

} // namespace

namespace halvo::widgets {

// What a header and a cell have alike: parts of the grid without an object or children of
// their own, their parent the grid's interface, their text not to be set.
class TGridPartAccessible : public QAccessibleInterface {
public:
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return gridInterface(FGrid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    explicit TGridPartAccessible(TAdvColumnGrid* grid) : FGrid(grid) {}

    QPointer<TAdvColumnGrid> FGrid;
};

class TGridHeaderAccessible : public TGridPartAccessible {
public:
    TGridHeaderAccessible(TAdvColumnGrid* grid, int column)
        : TGridPartAccessible(grid), FColumn(column) {}

    bool isValid() const override { return FGrid && FColumn < FGrid->model()->columnCount(); }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return FGrid->model()->headerData(FColumn, Qt::Horizontal).toString();
    }
    QRect rect() const override {
        if (!isValid())
            return QRect();
        const QHeaderView* header = FGrid->horizontalHeader();
        const QRect section(header->sectionViewportPosition(FColumn), 0,
                            header->sectionSize(FColumn), header->height());
        return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            s.invalid = true;
        else if (FGrid->horizontalHeader()->isHidden())
            s.invisible = true;
        return s;
    }
    int column() const { return FColumn; }

private:
    int FColumn;
};

class TGridAccessible;

class TGridCellAccessible : public TGridPartAccessible, public QAccessibleTableCellInterface {
public:
    TGridCellAccessible(TAdvColumnGrid* grid, int row, int column)
        : TGridPartAccessible(grid), FRow(row), FColumn(column) {}

    bool isValid() const override {
        return FGrid && FRow < FGrid->model()->rowCount() &&
               FColumn < FGrid->model()->columnCount();
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return QString();
        // The text as the cell shows it (controls as marks, a long text's start), and the
        // grid's note on rates of an earlier call, which the cell's tooltip tells the eye.
        if (t == QAccessible::Name)
            return index().data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description) {
            // What changed in the cell, then the note; the words are what its tooltip says.
            const QString words = index().data(TGridModel::kMarkWordsRole).toString();
            const QString note = index().data(Qt::ToolTipRole).toString();
            if (words.isEmpty() || note.isEmpty())
                return words + note;
            return words + u'\n' + note;
        }
        return QString();
    }
    QRect rect() const override {
        if (!isValid())
            return QRect();
        const QRect cell = FGrid->visualRect(index());
        return QRect(FGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = isSelected();
        // Current is not focused: Qt's own cells stayed focused after the focus had left the
        // grid, and a screen reader then took the grid for where the user still was.
        s.focused = FGrid->hasFocus() && FGrid->currentIndex() == index();
        if (!FGrid->viewport()->rect().intersects(FGrid->visualRect(index())))
            s.offscreen = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override {
        return isValid() && FGrid->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FColumn; }
    int rowIndex() const override { return FRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QModelIndex index() const { return FGrid->model()->index(FRow, FColumn); }

    int FRow;
    int FColumn;
};

class TGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TGridAccessible(TAdvColumnGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~TGridAccessible() override { dropAll(); }

    TAdvColumnGrid* grid() const { return static_cast<TAdvColumnGrid*>(widget()); }

    QAccessibleInterface* cellOf(int row, int column) const {
        if (row < 0 || column < 0 || row >= grid()->model()->rowCount() ||
            column >= grid()->model()->columnCount())
            return nullptr;
        const quint64 key = (static_cast<quint64>(row) << 32) | static_cast<quint32>(column);
        if (QAccessibleInterface* known = lookUp(FCells, key))
            return known;
        const TSight sight = sightOf(*grid());
        if (FCells.size() >= static_cast<std::size_t>(sight.rows * sight.columns) + kSpareCells)
            dropCellsOutOf(sight);
        auto* cell = new TGridCellAccessible(grid(), row, column);
        FCells.emplace(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    QAccessibleInterface* headerOf(int column) const {
        if (column < 0 || column >= grid()->model()->columnCount())
            return nullptr;
        if (QAccessibleInterface* known = lookUp(FHeaders, column))
            return known;
        auto* header = new TGridHeaderAccessible(grid(), column);
        FHeaders.emplace(column, QAccessible::registerAccessibleInterface(header));
        return header;
    }
    QAccessibleInterface* currentCell() const {
        const QModelIndex current = grid()->currentIndex();
        return current.isValid() ? cellOf(current.row(), current.column()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && grid()->accessibleDescription().isEmpty())
            return grid()->tableNote();
        return QAccessibleWidget::text(t);
    }

    // The headers of the columns in sight, then their cells in sight, row by row.
    int childCount() const override {
        const TSight sight = sightOf(*grid());
        return sight.columns + sight.rows * sight.columns;
    }
    QAccessibleInterface* child(int index) const override {
        const TSight sight = sightOf(*grid());
        if (index < 0 || index >= sight.columns + sight.rows * sight.columns)
            return nullptr;
        if (index < sight.columns)
            return headerOf(sight.firstColumn + index);
        const int cell = index - sight.columns;
        return cellOf(sight.firstRow + cell / sight.columns,
                      sight.firstColumn + cell % sight.columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->parent() != this)
            return -1;
        const TSight sight = sightOf(*grid());
        if (child->role() == QAccessible::ColumnHeader) {
            const int column =
                static_cast<const TGridHeaderAccessible*>(child)->column() - sight.firstColumn;
            return column >= 0 && column < sight.columns ? column : -1;
        }
        if (child->role() != QAccessible::Cell)
            return -1;
        auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell || !sight.holds(cell->rowIndex(), cell->columnIndex()))
            return -1;
        return sight.columns + (cell->rowIndex() - sight.firstRow) * sight.columns +
               cell->columnIndex() - sight.firstColumn;
    }
    QAccessibleInterface* focusChild() const override {
        return grid()->hasFocus() ? currentCell() : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* header = grid()->horizontalHeader();
        const QPoint onHeader = header->viewport()->mapFromGlobal(global);
        if (header->isVisible() && header->viewport()->rect().contains(onHeader))
            return headerOf(header->logicalIndexAt(onHeader));
        const QPoint at = grid()->viewport()->mapFromGlobal(global);
        if (!grid()->viewport()->rect().contains(at))
            return nullptr;
        const QModelIndex index = grid()->indexAt(at);
        return index.isValid() ? cellOf(index.row(), index.column()) : nullptr;
    }

    // QAccessibleTableInterface: the whole grid by model rows, its header row apart.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return cellOf(row, column); }
    int selectedCellCount() const override {
        int count = 0;
        for (const QItemSelectionRange& range : grid()->selectionModel()->selection())
            count += range.width() * range.height();
        return count;
    }
    // Only those in sight: a selection of every row would otherwise make an object of each.
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        const TSight sight = sightOf(*grid());
        for (int row = sight.firstRow; row < sight.firstRow + sight.rows; ++row)
            for (int column = sight.firstColumn; column < sight.firstColumn + sight.columns;
                 ++column)
                if (grid()->selectionModel()->isSelected(grid()->model()->index(row, column)))
                    cells.append(cellOf(row, column));
        return cells;
    }
    QString columnDescription(int column) const override {
        return grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return selectedColumns().size(); }
    int selectedRowCount() const override { return selectedRows().size(); }
    int columnCount() const override { return grid()->model()->columnCount(); }
    int rowCount() const override { return grid()->model()->rowCount(); }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        for (const QModelIndex& index : grid()->selectionModel()->selectedColumns())
            columns.append(index.column());
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : grid()->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override {
        return grid()->selectionModel()->isColumnSelected(column);
    }
    bool isRowSelected(int row) const override {
        return grid()->selectionModel()->isRowSelected(row);
    }
    bool selectRow(int row) override { return select(row, 0, QItemSelectionModel::Rows, true); }
    bool selectColumn(int column) override {
        return select(0, column, QItemSelectionModel::Columns, true);
    }
    bool unselectRow(int row) override { return select(row, 0, QItemSelectionModel::Rows, false); }
    bool unselectColumn(int column) override {
        return select(0, column, QItemSelectionModel::Columns, false);
    }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // A cell's text is read when asked; rows or columns that come or go move every cell.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
            return;
        dropAll();
    }

private:
    using TIds = std::unordered_map<quint64, QAccessible::Id>;

    static QAccessibleInterface* lookUp(TIds& ids, quint64 key) {
        const auto found = ids.find(key);
        if (found == ids.end())
            return nullptr;
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second))
            return known;
        ids.erase(found);
        return nullptr;
    }
    template <typename Drop> static void dropIds(TIds& ids, Drop drop) {
        for (auto it = ids.begin(); it != ids.end();) {
            if (!drop(it->first)) {
                ++it;
                continue;
            }
            // Qt's cache may be going itself (at exit) and have deleted the interface already.
            if (QAccessible::accessibleInterface(it->second))
                QAccessible::deleteAccessibleInterface(it->second);
            it = ids.erase(it);
        }
    }
    void dropAll() const {
        dropIds(FCells, [](quint64) { return true; });
        dropIds(FHeaders, [](quint64) { return true; });
    }
    void dropCellsOutOf(const TSight& sight) const {
        const QModelIndex current = grid()->currentIndex();
        dropIds(FCells, [&](quint64 key) {
            const int row = static_cast<int>(key >> 32);
            const int column = static_cast<int>(key & 0xFFFFFFFFu);
            if (current.isValid() && current.row() == row && current.column() == column)
                return false;
            return !sight.holds(row, column);
        });
    }
    bool select(int row, int column, QItemSelectionModel::SelectionFlag whole, bool on) {
        const QModelIndex index = grid()->model()->index(row, column);
        if (!index.isValid())
            return false;
        grid()->selectionModel()->select(
            index, whole | (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
        return true;
    }

    mutable TIds FCells;
    mutable TIds FHeaders;
};

QList<QAccessibleInterface*> TGridCellAccessible::columnHeaderCells() const {
    auto* grid = dynamic_cast<TGridAccessible*>(gridInterface(FGrid));
    QAccessibleInterface* header = grid ? grid->headerOf(FColumn) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

namespace {

QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TAdvColumnGrid::staticMetaObject.className()))
        if (auto* grid = qobject_cast<TAdvColumnGrid*>(object))
            return new TGridAccessible(grid);
    return nullptr;
}

} // namespace

void installGridAccessibleFactory() {
    static const bool kInstalled = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)kInstalled;
}

QAccessibleInterface* gridCellAccessible(TAdvColumnGrid* grid, const QModelIndex& index) {
    auto* table = dynamic_cast<TGridAccessible*>(gridInterface(grid));
    return table && index.isValid() ? table->cellOf(index.row(), index.column()) : nullptr;
}

} // namespace halvo::widgets

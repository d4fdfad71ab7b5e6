#include "grid_model.h"

#include "halvo/text/text_utils.h"

#include <algorithm>
#include <limits>
#include <new>

namespace halvo::widgets {

namespace {

// A number cell: no text in the store (Length 0) and the number plus one in Where, so that the
// empty cell, {0, 0}, stays what it was.
constexpr std::uint32_t kLargestNumber = std::numeric_limits<std::uint32_t>::max() - 1;

bool isNumber(TCellText cell) {
    return cell.length == 0 && cell.where != 0;
}

// The number cell for text, when text is a number's own decimal form: a leading zero, a sign or
// any other character would not be formed again from the number, so such texts stay texts.
bool asNumber(QStringView text, TCellText& cell) {
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.front() == u'0'))
        return false;
    std::uint64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
    }
    if (value > kLargestNumber)
        return false;
    cell = {static_cast<std::uint32_t>(value + 1), 0};
    return true;
}

QStringView numberText(TCellText cell, TCellDigits& digits) {
    std::uint32_t value = cell.where - 1;
    char16_t* const end = digits.units.data() + digits.units.size();
    char16_t* at = end;
    do {
        *--at = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    return QStringView(at, end);
}

QString shownText(QStringView text, qsizetype maxUnits) {
    return halvo::text::withVisibleControls(halvo::text::elidedStart(text, maxUnits),
                                            halvo::text::ControlMarks::BidiAndC0C1);
}

// Spare cell room is given back only when it is both most of the array and worth a copy.
constexpr std::size_t kTrimFromBytes = std::size_t{1} << 20;

} // namespace

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int TGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FShownRows;
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case kWholeTextRole: {
        // Within a batch the views may still ask for rows that are gone: those read as empty.
        if (index.row() >= FDataRows)
            return QString();
        TCellDigits digits;
        return shownText(textView(index.row(), index.column(), digits),
                         role == Qt::DisplayRole ? kShownUnits : kToolTipUnits);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns.at(index.column()).cellAlignment);
    case Qt::ForegroundRole:
        return FNoteForeground.isValid() ? QVariant(FNoteForeground) : QVariant();
    case Qt::ToolTipRole:
        return FNoteToolTip.isEmpty() ? QVariant() : QVariant(FNoteToolTip);
    case kMarkWordsRole: {
        const QString words = markOf(index.row(), index.column()).words;
        return words.isEmpty() ? QVariant() : QVariant(words);
    }
    default:
        return {};
    }
}

void TGridModel::setCellNote(const QColor& foreground, const QString& toolTip) {
    if (foreground == FNoteForeground && toolTip == FNoteToolTip)
        return;
    FNoteForeground = foreground;
    FNoteToolTip = toolTip;
    if (FShownRows > 0 && !FColumns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(FShownRows - 1, FColumns.size() - 1),
                           {Qt::ForegroundRole, Qt::ToolTipRole});
}

void TGridModel::setMarks(int column, std::shared_ptr<const TCellMarks> marks) {
    const int earlier = FMarkedColumn;
    FMarks = std::move(marks);
    FMarkedColumn = FMarks ? column : -1;
    for (const int changed : {earlier, FMarkedColumn}) {
        if (changed < 0 || changed >= FColumns.size() || FDataRows == 0)
            continue;
        if (FBatchDepth > 0) {
            for (const int row : {0, FDataRows - 1})
                noteChanged(row, changed, changed);
        } else if (FShownRows > 0) {
            Q_EMIT dataChanged(index(0, changed), index(FShownRows - 1, changed),
                               {Qt::DisplayRole, kMarkWordsRole});
        }
    }
}

TCellMark TGridModel::markOf(int dataRow, int column) const {
    if (!FMarks || column != FMarkedColumn || dataRow < 0 || dataRow >= FDataRows)
        return {};
    TCellDigits digits;
    return FMarks->markOf(dataRow, textView(dataRow, column, digits));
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
        return FColumns.at(section).header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns.at(section).headerAlignment);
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
    const int oldCount = static_cast<int>(FColumns.size());
    const int newCount = static_cast<int>(columns.size());
    decltype(FCells) cells;
    if (oldCount != newCount)
        cells.resize(static_cast<std::size_t>(FDataRows) * static_cast<std::size_t>(newCount));
    beginResetModel();
    if (oldCount != newCount) {
        for (int row = 0; row < FDataRows; ++row) {
            for (int column = 0; column < oldCount; ++column) {
                const TCellText cell = FCells[offset(row, column)];
                if (column < newCount)
                    cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(newCount) +
                          static_cast<std::size_t>(column)] = cell;
                else
                    FText.release(cell);
            }
        }
        FCells = std::move(cells);
    }
    FColumns = columns;
    // A reset tells the views everything, batch or not.
    FShownRows = FDataRows;
    FChangedTop = FChangedBottom = FChangedLeft = FChangedRight = -1;
    endResetModel();
}

void TGridModel::setHeaderText(int column, const QString& text) {
    FColumns[column].header = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void TGridModel::setDataRows(int rows) {
    if (rows == FDataRows)
        return;
    if (FBatchDepth > 0) {
        resizeRows(rows);
    } else if (rows > FDataRows) {
        beginInsertRows(QModelIndex(), FDataRows, rows - 1);
        resizeRows(rows);
        FShownRows = rows;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), rows, FDataRows - 1);
        resizeRows(rows);
        FShownRows = rows;
        endRemoveRows();
        trimCells();
    }
}

void TGridModel::reserveRows(int rows) {
    if (rows > FDataRows)
        FCells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(FColumns.size()));
}

void TGridModel::trimCells() {
    const std::size_t spare = FCells.capacity() - FCells.size();
    if (spare <= FCells.size() || spare * sizeof(TCellText) < kTrimFromBytes)
        return;
    try {
        FCells.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // Keeping the spare room is harmless; this runs where a throw would end the program.
    }
}

void TGridModel::appendRow() {
    setDataRows(FDataRows + 1);
}

void TGridModel::removeLastRow() {
    if (FDataRows > 0)
        setDataRows(FDataRows - 1);
}

void TGridModel::resizeRows(int rows) {
    if (rows < FDataRows)
        releaseRows(rows);
    // The cell array grows geometrically, so a long run of appends costs amortised O(1) each.
    FCells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(FColumns.size()));
    FDataRows = rows;
}

void TGridModel::releaseRows(int fromRow) {
    for (std::size_t at = static_cast<std::size_t>(fromRow) * FColumns.size(); at < FCells.size();
         ++at)
        FText.release(FCells[at]);
    if (FText.unused())
        FText.clear();
}

void TGridModel::clearFrom(int firstColumn) {
    const int columns = static_cast<int>(FColumns.size());
    if (FMarkedColumn >= firstColumn) {
        FMarks.reset();
        FMarkedColumn = -1;
    }
    if (FDataRows == 0 || firstColumn >= columns)
        return;
    for (int row = 0; row < FDataRows; ++row) {
        for (int column = firstColumn; column < columns; ++column) {
            TCellText& cell = FCells[offset(row, column)];
            FText.release(cell);
            cell = {};
        }
    }
    if (FText.unused())
        FText.clear();
    if (FBatchDepth > 0) {
        for (int row : {0, FDataRows - 1})
            noteChanged(row, firstColumn, columns - 1);
        return;
    }
    Q_EMIT dataChanged(index(0, firstColumn), index(FDataRows - 1, columns - 1), {Qt::DisplayRole});
}

QStringView TGridModel::textView(int dataRow, int column, TCellDigits& digits) const {
    const TCellText cell = FCells[offset(dataRow, column)];
    return isNumber(cell) ? numberText(cell, digits) : FText.view(cell);
}

QString TGridModel::text(int dataRow, int column) const {
    TCellDigits digits;
    return textView(dataRow, column, digits).toString();
}

TCellText TGridModel::store(int column, QStringView text) {
    TCellText cell;
    if (asNumber(text, cell))
        return cell;
    return FText.append(text, static_cast<std::size_t>(column));
}

std::size_t TGridModel::memoryBytes() const {
    return FCells.capacity() * sizeof(TCellText) + FText.memoryBytes();
}

void TGridModel::setText(int dataRow, int column, QStringView text) {
    TCellText& cell = FCells[offset(dataRow, column)];
    FText.release(cell);
    cell = {};
    if (FText.wasteful())
        compactText();
    // Indexed again: the compaction replaces the cell array.
    FCells[offset(dataRow, column)] = store(column, text);
    if (FBatchDepth > 0) {
        noteChanged(dataRow, column, column);
        return;
    }
    const QModelIndex changed = index(dataRow, column);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void TGridModel::compactText() {
    // Into copies first, so that running out of memory half-way leaves the grid as it was.
    TCellTextStore text;
    decltype(FCells) cells(FCells);
    const std::size_t columns = static_cast<std::size_t>(FColumns.size());
    for (std::size_t at = 0; at < cells.size(); ++at) {
        TCellText& cell = cells[at];
        if (cell.length != 0) // empty and number cells hold nothing in the store
            cell = text.append(FText.view(cell), at % columns);
    }
    FText = std::move(text);
    FCells.swap(cells);
}

void TGridModel::noteChanged(int dataRow, int firstColumn, int lastColumn) {
    if (dataRow >= FShownRows)
        return; // a row that the views do not know yet: its insertion will tell them
    if (FChangedTop < 0) {
        FChangedTop = FChangedBottom = dataRow;
        FChangedLeft = firstColumn;
        FChangedRight = lastColumn;
        return;
    }
    FChangedTop = std::min(FChangedTop, dataRow);
    FChangedBottom = std::max(FChangedBottom, dataRow);
    FChangedLeft = std::min(FChangedLeft, firstColumn);
    FChangedRight = std::max(FChangedRight, lastColumn);
}

void TGridModel::beginBatch() {
    ++FBatchDepth;
}

void TGridModel::endBatch() {
    if (FBatchDepth == 0 || --FBatchDepth > 0)
        return;
    const int shown = FShownRows;
    const int present = FDataRows;
    if (present < shown) {
        beginRemoveRows(QModelIndex(), present, shown - 1);
        FShownRows = present;
        endRemoveRows();
    }
    const int lastKept = std::min(shown, present) - 1;
    if (FChangedTop >= 0 && FChangedTop <= lastKept) {
        Q_EMIT dataChanged(index(FChangedTop, FChangedLeft),
                           index(std::min(FChangedBottom, lastKept), FChangedRight),
                           {Qt::DisplayRole});
    }
    FChangedTop = FChangedBottom = FChangedLeft = FChangedRight = -1;
    if (present > shown) {
        beginInsertRows(QModelIndex(), shown, present - 1);
        FShownRows = present;
        endInsertRows();
    }
    trimCells();
}

std::size_t TGridModel::offset(int dataRow, int column) const {
    return static_cast<std::size_t>(dataRow) * static_cast<std::size_t>(FColumns.size()) +
           static_cast<std::size_t>(column);
}

} // namespace halvo::widgets

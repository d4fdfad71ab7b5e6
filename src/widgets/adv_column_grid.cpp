#include "halvo/widgets/adv_column_grid.h"

#include "adv_column_grid_accessible.h"
#include "grid_model.h"
#include "ltr_cell_delegate.h"

#include <QAccessible>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

using halvo::widgets::EGridError;
using halvo::widgets::TGridColumn;
using halvo::widgets::TGridModel;
using halvo::widgets::TLtrCellDelegate;

namespace {

const QColor kDefaultPrimary(255, 255, 255);
const QColor kDefaultSecondary(240, 240, 240);
// Grey that still reads at more than 4.5:1 on white, on the second band (240, 240, 240) and on
// the button face of the fixed column, while standing clearly apart from black text.
const QColor kOutdatedText(0x60, 0x60, 0x60);
// Selected cells, also while the grid has no focus: at least 3:1 against both bands and the
// fixed column (a selection must be seen), and white text on it at more than 4.5:1. The
// styles' own highlight comes near 3:1 on the second band, and some styles grey it out in an
// inactive window.
const QColor kSelection(0x2B, 0x6C, 0xB0);
// Marks: dark enough for 4.5:1 on the second band (240, 240, 240), and each of its own hue so that
// the shapes, not only the colours, tell them apart.
const QColor kMarkUp(0x00, 0x6B, 0x2E);
const QColor kMarkDown(0xB3, 0x26, 0x1E);
const QColor kMarkChanged(0x6A, 0x1B, 0x9A);
const QColor kMarkAdded(0x1F, 0x4E, 0x9C);

} // namespace

TAdvColumnGrid::TAdvColumnGrid(QWidget* parent) : QTableView(parent), FModel(new TGridModel(this)) {
    halvo::widgets::installGridAccessibleFactory();
    setModel(FModel);
    setItemDelegate(new TLtrCellDelegate(this));
    FPrimaryColor = kDefaultPrimary;
    FSecondaryColor = kDefaultSecondary;
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, kSelection);
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(colours);

    // The titles are Persian, but the grid itself reads left to right: Row column first.
    setLayoutDirection(Qt::LeftToRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Read-only, but the user takes rates out: any cells, rectangles or rows may be selected.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setAlternatingRowColors(false); // the delegate paints the bands itself, per column
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);

    setFixedRowHeight(22);
    setDefaultRowHeight(22);
    createCommands();

    // The model tells of changes once per update, so the Row column is measured once per fill.
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] { fitFixedColumn(); });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] { fitFixedColumn(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { fitFixedColumn(); });
    connect(FModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        if (topLeft.column() == 0)
            fitFixedColumn();
    });
}

TAdvColumnGrid::~TAdvColumnGrid() = default;

void TAdvColumnGrid::setColumns(const QList<TGridColumn>& columns) {
    FModel->setColumns(columns);
    applyColumnWidths();
}

const QList<TGridColumn>& TAdvColumnGrid::columns() const {
    return FModel->columns();
}

int TAdvColumnGrid::columnByName(const QString& name) const {
    const QList<TGridColumn>& all = FModel->columns();
    for (int column = 0; column < all.size(); ++column)
        if (all.at(column).Name == name)
            return column;
    return -1;
}

int TAdvColumnGrid::columnIndex(const QString& name) const {
    const int column = columnByName(name);
    if (column < 0)
        throw EGridError("Grid has no column named \"" + name.toStdString() + "\"");
    return column;
}

int TAdvColumnGrid::RowCount() const {
    return FModel->dataRows() + 1;
}

void TAdvColumnGrid::setRowCount(int rows) {
    if (rows < 1)
        throw EGridError("Grid row count must be at least 1 (the header row), got " +
                         std::to_string(rows));
    FModel->setDataRows(rows - 1);
}

void TAdvColumnGrid::AddRow() {
    FModel->appendRow();
}

void TAdvColumnGrid::reserveRows(int rows) {
    FModel->reserveRows(rows - 1);
}

std::size_t TAdvColumnGrid::memoryBytes() const {
    return FModel->memoryBytes();
}

void TAdvColumnGrid::RemoveRows() {
    FModel->removeLastRow();
}

void TAdvColumnGrid::ClearNormalCells() {
    const bool noted = !marksNote().isEmpty();
    FModel->clearFrom(1);
    if (noted && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString TAdvColumnGrid::cell(const QString& columnName, int row) const {
    const int column = columnIndex(columnName);
    checkRow(row);
    if (row == 0)
        return FModel->columns().at(column).header;
    return FModel->text(row - 1, column);
}

void TAdvColumnGrid::setCell(const QString& columnName, int row, const QString& text) {
    setCellAt(columnIndex(columnName), row, text);
}

void TAdvColumnGrid::setCellAt(int column, int row, QStringView text) {
    if (column < 0 || column >= FModel->columns().size())
        throw EGridError("Grid has no column " + std::to_string(column));
    checkRow(row);
    if (row == 0)
        FModel->setHeaderText(column, text.toString());
    else
        FModel->setText(row - 1, column, text);
}

void TAdvColumnGrid::BeginUpdate() {
    FModel->beginBatch();
}

void TAdvColumnGrid::EndUpdate() {
    FModel->endBatch();
}

void TAdvColumnGrid::setCellInt(const QString& columnName, int row, int value) {
    setCell(columnName, row, QString::number(value));
}

QColor TAdvColumnGrid::PrimaryColor() const {
    return FPrimaryColor;
}

void TAdvColumnGrid::setPrimaryColor(const QColor& color) {
    FPrimaryColor = color;
    viewport()->update();
}

QColor TAdvColumnGrid::SecondaryColor() const {
    return FSecondaryColor;
}

void TAdvColumnGrid::setSecondaryColor(const QColor& color) {
    FSecondaryColor = color;
    viewport()->update();
}

QColor TAdvColumnGrid::bandColor(int row, int column) const {
    if (column == 0)
        return palette().color(QPalette::Button);
    if (column > 0 && column < FModel->columns().size() && FModel->columns().at(column).Bands)
        return row % 2 == 1 ? FPrimaryColor : FSecondaryColor;
    return palette().color(QPalette::Base);
}

void TAdvColumnGrid::setOutdated(const QString& toolTip) {
    const bool changed = toolTip != FModel->noteToolTip();
    FModel->setCellNote(toolTip.isEmpty() ? QColor() : kOutdatedText, toolTip);
    if (changed && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TAdvColumnGrid::setCellMarks(int column,
                                  std::shared_ptr<const halvo::widgets::TCellMarks> marks) {
    const QString note = tableNote();
    FModel->setMarks(column, std::move(marks));
    viewport()->update();
    if (note != tableNote() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

halvo::widgets::TCellMark TAdvColumnGrid::cellMark(int row, int column) const {
    if (row <= 0 || row >= RowCount())
        return {};
    return FModel->markOf(row - 1, column);
}

QString TAdvColumnGrid::marksNote() const {
    return FModel->marks() ? FModel->marks()->note() : QString();
}

QString TAdvColumnGrid::tableNote() const {
    const QString outdated = outdatedNote();
    const QString marks = marksNote();
    if (outdated.isEmpty() || marks.isEmpty())
        return outdated + marks;
    return outdated + u'\n' + marks;
}

QColor TAdvColumnGrid::markColor(halvo::widgets::TCellMark::Kind kind) {
    using Kind = halvo::widgets::TCellMark::Kind;
    switch (kind) {
    case Kind::Up:
        return kMarkUp;
    case Kind::Down:
        return kMarkDown;
    case Kind::Changed:
        return kMarkChanged;
    case Kind::Added:
        return kMarkAdded;
    case Kind::None:
    case Kind::Same:
        break;
    }
    return QColor();
}

QString TAdvColumnGrid::outdatedNote() const {
    return FModel->noteToolTip();
}

bool TAdvColumnGrid::outdated() const {
    return !FModel->noteToolTip().isEmpty();
}

QColor TAdvColumnGrid::outdatedTextColor() {
    return kOutdatedText;
}

int TAdvColumnGrid::FixedRowHeight() const {
    return horizontalHeader()->height();
}

void TAdvColumnGrid::setFixedRowHeight(int height) {
    horizontalHeader()->setFixedHeight(height);
}

int TAdvColumnGrid::FixedColWidth() const {
    return FFixedColWidth;
}

void TAdvColumnGrid::setFixedColWidth(int width) {
    FFixedColWidth = width;
    fitFixedColumn();
}

int TAdvColumnGrid::defaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TAdvColumnGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
}

void TAdvColumnGrid::checkRow(int row) const {
    if (row < 0 || row >= RowCount())
        throw EGridError("Grid row " + std::to_string(row) + " is outside 0.." +
                         std::to_string(RowCount() - 1));
}

void TAdvColumnGrid::applyColumnWidths() {
    const QList<TGridColumn>& all = FModel->columns();
    for (int column = 0; column < all.size(); ++column)
        horizontalHeader()->resizeSection(column, all.at(column).width);
    if (!all.isEmpty())
        FFixedColWidth = all.at(0).width;
    fitFixedColumn();
}

void TAdvColumnGrid::fitFixedColumn() {
    if (FModel->columnCount() == 0)
        return;
    // The largest row number stands in the last filled row; a fill that failed leaves an empty
    // row below it. Each digit counts as the widest one, so that no number of that length is
    // cut, whatever the font's figures.
    QString widest;
    for (int row = FModel->dataRows() - 1; row >= 0 && widest.isEmpty(); --row)
        widest = FModel->text(row, 0);
    QFont bold = font();
    bold.setBold(true); // the fixed column's cells are bold (see TLtrCellDelegate)
    const QFontMetrics metrics(bold);
    int digitWidth = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        digitWidth = std::max(digitWidth, metrics.horizontalAdvance(QChar(digit)));
    int textWidth = 0;
    for (const QChar ch : widest)
        textWidth += ch.isDigit() ? digitWidth : metrics.horizontalAdvance(ch);
    // The item view's text margin on either side, as the style lays a cell out, and the grid line.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int needed = textWidth + 2 * margin + (showGrid() ? 1 : 0);
    horizontalHeader()->resizeSection(0, std::max(FFixedColWidth, needed));
}

void TAdvColumnGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Past QTableView's own, whose focus event names the cell by a child number that counts every
    // cell of the grid: this grid's interface has only the cells in sight as children.
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus())
        notifyCellFocus(true);
}

void TAdvColumnGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Qt tells of the grid's focus only after this handler, and a screen reader speaks the last
    // focus it hears: the cell's is told after it, so that entering the grid speaks the cell.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus())
                notifyCellFocus(true);
        },
        Qt::QueuedConnection);
}

void TAdvColumnGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    notifyCellFocus(false);
}

void TAdvColumnGrid::notifyCellFocus(bool focused) {
    // Asking for interfaces while no screen reader listens would only fill Qt's cache.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* cell = halvo::widgets::gridCellAccessible(this, currentIndex());
    if (cell == nullptr)
        return;
    if (focused) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessible::State changed;
    changed.focused = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
}

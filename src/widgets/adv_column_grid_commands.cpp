// TAdvColumnGrid: selecting cells and rows, and the commands that take them out of the grid (the
// right-click menu and its keys).
#include "halvo/widgets/adv_column_grid.h"

#include "grid_model.h"
#include "grid_save.h"

#include "halvo/qt_commands/widget_commands.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <memory>

using halvo::widgets::askCsvFileName;
using halvo::widgets::saveRowsAsCsv;
using halvo::widgets::selectedBlock;
using halvo::widgets::showSaveWarning;
using halvo::widgets::TCellBlock;
using halvo::widgets::TCellDigits;
using halvo::widgets::TCellRange;
using halvo::widgets::TSelectionShape;
using halvo::widgets::tsvText;

namespace {

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

} // namespace

void TAdvColumnGrid::createCommands() {
    FMenu = new QMenu(this);
    const auto add = [this](const QString& text, const QList<QKeySequence>& keys,
                            void (TAdvColumnGrid::*command)()) {
        QAction* action = halvo::qt_commands::addWidgetCommand(this, text, keys);
        FMenu->addAction(action);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    FCopyAction = add(QStringLiteral("Copy"), QKeySequence::keyBindings(QKeySequence::Copy),
                      &TAdvColumnGrid::copySelection);
    add(QStringLiteral("Copy all rows"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        &TAdvColumnGrid::copyAllRows);
    FMenu->addSeparator();
    add(QStringLiteral("Save as CSV..."), QKeySequence::keyBindings(QKeySequence::Save),
        &TAdvColumnGrid::saveAsCsv);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    updateCommands();
}

void TAdvColumnGrid::updateCommands() {
    if (FCopyAction == nullptr)
        return; // a selection that changes while the grid is still being built
    FCopyAction->setEnabled(selectionModel() != nullptr && selectionModel()->hasSelection());
}

QStringView TAdvColumnGrid::dataText(int row, int column, TCellDigits& digits) const {
    // Within an update the view may still show rows that are gone.
    if (row >= FModel->dataRows())
        return {};
    return FModel->textView(row, column, digits);
}

TCellBlock TAdvColumnGrid::allRows() const {
    // On the heap, so that a view stays put when the block is copied or moved before it is read.
    auto digits = std::make_shared<TCellDigits>();
    return {RowCount(), static_cast<int>(FModel->columns().size()),
            [this, digits](int row, int column) -> QStringView {
                if (row == 0)
                    return FModel->columns().at(column).header;
                return dataText(row - 1, column, *digits);
            }};
}

QString TAdvColumnGrid::selectedText() const {
    std::vector<TCellRange> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.isValid())
            ranges.push_back({range.top(), range.left(), range.bottom(), range.right()});
    const TSelectionShape shape(ranges);
    auto digits = std::make_shared<TCellDigits>();
    return tsvText(selectedBlock(
        shape, [this, digits](int row, int column) { return dataText(row, column, *digits); }));
}

void TAdvColumnGrid::copySelection() {
    if (!selectionModel()->hasSelection())
        return;
    QGuiApplication::clipboard()->setText(selectedText());
}

void TAdvColumnGrid::copyAllRows() {
    QGuiApplication::clipboard()->setText(tsvText(allRows()));
}

void TAdvColumnGrid::saveAsCsv() {
    const QString path = askCsvFileName(this);
    if (path.isEmpty())
        return;
    const QString error = saveRowsAsCsv(allRows(), path);
    if (!error.isEmpty())
        showSaveWarning(this, error);
}

void TAdvColumnGrid::contextMenuEvent(QContextMenuEvent* event) {
    updateCommands();
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key opens the menu at the current cell when it is in sight.
        const QRect cell = visualRect(currentIndex());
        if (cell.isValid() && viewport()->rect().contains(cell.bottomLeft()))
            at = viewport()->mapToGlobal(cell.bottomLeft());
    }
    // A popup, not exec(): the grid's handler returns at once and the menu closes like any other.
    halvo::qt_commands::popupCommandMenu(FMenu, at, event->reason());
    event->accept();
}

void TAdvColumnGrid::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 and the Menu key open the menu at the current cell.
    if (halvo::qt_commands::takeMenuKey(this, FMenu, event, [this](QContextMenuEvent* menuEvent) {
            contextMenuEvent(menuEvent);
        }))
        return;
    // The view's own Copy would take the current cell alone, even with nothing selected.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (!isModifierKey(event->key()) && !event->modifiers().testFlag(Qt::ShiftModifier))
        FPickingRows = false;
    QTableView::keyPressEvent(event);
}

void TAdvColumnGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    FPickingRows = index.isValid() && index.column() == 0;
    QTableView::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags TAdvColumnGrid::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    const QItemSelectionModel::SelectionFlags changes =
        QItemSelectionModel::Select | QItemSelectionModel::Deselect | QItemSelectionModel::Toggle;
    if (FPickingRows && (command & changes))
        command |= QItemSelectionModel::Rows;
    return command;
}

void TAdvColumnGrid::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    // Past QTableView's own, which tells assistive technology of the cell by a child number that
    // counts every cell of the grid; this grid's interface has only the cells in sight as
    // children.
    QAbstractItemView::selectionChanged(selected, deselected);
    updateCommands();
}

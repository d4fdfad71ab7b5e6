#include "ltr_cell_delegate.h"

#include "halvo/widgets/adv_column_grid.h"

#include <QPainter>

namespace halvo::widgets {

TLtrCellDelegate::TLtrCellDelegate(TAdvColumnGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

void TLtrCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    const bool current = cell.state.testFlag(QStyle::State_HasFocus);
    cell.state.setFlag(QStyle::State_HasFocus, false);
    QStyledItemDelegate::paint(painter, cell, index);
    if (!current)
        return;
    const QRect r = option.rect;
    const int w = kCurrentCellFrameWidth;
    const QColor frame = QColor::fromRgba(kCurrentCellFrame);
    painter->fillRect(QRect(r.left(), r.top(), r.width(), w), frame);
    painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), frame);
    painter->fillRect(QRect(r.left(), r.top(), w, r.height()), frame);
    painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), frame);
}

void TLtrCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The style hands this direction to the QTextOption it lays the text out with; a fixed
    // direction stops the bidi algorithm from picking the paragraph direction from the text.
    option->direction = Qt::LeftToRight;
    // The model's rows start below the header row, which is the grid's row 0.
    const int row = index.row() + 1;
    option->backgroundBrush = FGrid->bandColor(row, index.column());
    if (index.column() == 0) {
        option->font.setBold(true);
        option->fontMetrics = QFontMetrics(option->font);
    }
}

} // namespace halvo::widgets

#include "ltr_cell_delegate.h"

#include "halvo/widgets/adv_column_grid.h"

namespace halvo::widgets {

TLtrCellDelegate::TLtrCellDelegate(TAdvColumnGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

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

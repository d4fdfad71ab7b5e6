// TLtrCellDelegate: paints the cells of TAdvColumnGrid. Every cell is laid out as a left-to-right
// paragraph, so a Persian title followed by " [ slug ]" keeps the bracketed slug on the right
// instead of letting the first (Persian) letter turn the paragraph right-to-left. It also gives
// each cell the background that the grid reports through bandColor and makes the fixed column
// bold.
//
// Error contract: throws nothing.
#pragma once

#include <QStyledItemDelegate>

class TAdvColumnGrid;

namespace halvo::widgets {

class TLtrCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TLtrCellDelegate(TAdvColumnGrid* grid);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TAdvColumnGrid* FGrid;
};

} // namespace halvo::widgets

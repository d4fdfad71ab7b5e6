// TLtrCellDelegate: paints the cells of TAdvColumnGrid. Every cell is laid out as a left-to-right
// paragraph, so a Persian title followed by " [ slug ]" keeps the bracketed slug on the right
// instead of letting the first (Persian) letter turn the paragraph right-to-left. It also gives
// each cell the background that the grid reports through bandColor and makes the fixed column
// bold. The current cell of a focused grid is framed in kCurrentCellFrame instead of the style's
// focus frame, which some styles draw faintly or not at all.
//
// A cell whose text does not fit tells all of it in a tooltip (as the model gives it for that:
// plain text, controls as marks), above the grid's note when there is one.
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

    // Black reads at more than 3:1 (the least for a focus indicator) on both bands, on the fixed
    // column and on the grid's selection colour.
    static constexpr QRgb kCurrentCellFrame = 0xFF000000;
    static constexpr int kCurrentCellFrameWidth = 2;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TAdvColumnGrid* FGrid;
};

} // namespace halvo::widgets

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
// A marked cell (TAdvColumnGrid::setCellMarks) shows its text as always, then, in the room left,
// the mark's shape (an arrow up or down, a diamond for another text, a dot for a new cell) and
// its change text, the change text cut first and the shape left out when not even it fits; its
// tooltip says the mark's words between the whole text and the note.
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

    // The shape's width for a font of that ascent.
    static int markShapeWidth(int ascent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintMark(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;

    TAdvColumnGrid* FGrid;
};

} // namespace halvo::widgets

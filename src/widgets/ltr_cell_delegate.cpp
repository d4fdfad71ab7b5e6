#include "ltr_cell_delegate.h"

#include "grid_model.h"
#include "halvo/text/text_utils.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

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

namespace {

// Whether the style elides the cell's text: the room is what QCommonStyle lays the text out in,
// its text rectangle less the focus frame's margin on either side.
bool isCutOff(const QStyleOptionViewItem& cell) {
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    return cell.fontMetrics.horizontalAdvance(cell.text) > room.width() - 2 * margin;
}

} // namespace

bool TLtrCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // The model shows only the start of a long text: then the two texts differ.
    QString tip = index.data(TGridModel::kWholeTextRole).toString();
    if (tip == cell.text && !isCutOff(cell))
        tip.clear();
    const QString note = index.data(Qt::ToolTipRole).toString();
    if (!note.isEmpty())
        tip = tip.isEmpty() ? note : tip + u'\n' + note;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    // Plain text: a cell's text comes from the network, and Qt would take "<img src=...>" in it
    // for markup and load the file.
    QToolTip::showText(event->globalPos(), halvo::text::plainToolTip(tip), view->viewport(),
                       option.rect);
    return true;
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

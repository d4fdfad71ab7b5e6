#include "ltr_cell_delegate.h"

#include "grid_model.h"
#include "halvo/text/text_utils.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>

namespace halvo::widgets {

TLtrCellDelegate::TLtrCellDelegate(TAdvColumnGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

void TLtrCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    const bool current = cell.state.testFlag(QStyle::State_HasFocus);
    cell.state.setFlag(QStyle::State_HasFocus, false);
    QStyledItemDelegate::paint(painter, cell, index);
    paintMark(painter, option, index);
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

// Where the style lays the cell's text out: QCommonStyle's text rectangle less the focus frame's
// margin on either side.
QRect textRoom(const QStyleOptionViewItem& cell) {
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    return room.adjusted(margin, 0, -margin, 0);
}

// Whether the style elides the cell's text.
bool isCutOff(const QStyleOptionViewItem& cell) {
    return cell.fontMetrics.horizontalAdvance(cell.text) > textRoom(cell).width();
}

QPainterPath markShape(TCellMark::Kind kind, const QRectF& box) {
    QPainterPath path;
    const QPointF centre = box.center();
    switch (kind) {
    case TCellMark::Kind::Up:
        path.moveTo(box.left(), box.bottom());
        path.lineTo(centre.x(), box.top());
        path.lineTo(box.right(), box.bottom());
        break;
    case TCellMark::Kind::Down:
        path.moveTo(box.left(), box.top());
        path.lineTo(centre.x(), box.bottom());
        path.lineTo(box.right(), box.top());
        break;
    case TCellMark::Kind::Changed:
        path.moveTo(centre.x(), box.top());
        path.lineTo(box.right(), centre.y());
        path.lineTo(centre.x(), box.bottom());
        path.lineTo(box.left(), centre.y());
        break;
    case TCellMark::Kind::Added:
        path.addEllipse(box.adjusted(1, 1, -1, -1));
        break;
    case TCellMark::Kind::None:
    case TCellMark::Kind::Same:
        break;
    }
    path.closeSubpath();
    return path;
}

} // namespace

int TLtrCellDelegate::markShapeWidth(int ascent) {
    return std::max(5, ascent * 2 / 3);
}

void TLtrCellDelegate::paintMark(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const TCellMark mark = FGrid->cellMark(index.row() + 1, index.column());
    const QColor ink = option.state.testFlag(QStyle::State_Selected)
                           ? option.palette.color(QPalette::HighlightedText)
                           : TAdvColumnGrid::markColor(mark.kind);
    if (!ink.isValid())
        return;
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QRect room = textRoom(cell);
    const QFontMetrics& metrics = cell.fontMetrics;
    const int gap = metrics.horizontalAdvance(u' ');
    const int shape = markShapeWidth(metrics.ascent());
    // After the text as the style drew it: a text that does not fit leaves no room, and is
    // never cut for the mark.
    int x = room.left() + metrics.horizontalAdvance(cell.text) + gap;
    if (x + shape > room.right() + 1)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const int middle = room.top() + room.height() / 2;
    const QRectF box(x, middle - shape / 2.0, shape, shape);
    painter->fillPath(markShape(mark.kind, box), ink);
    x += shape + gap / 2;
    const int width = room.right() + 1 - x;
    if (width > 0 && !mark.change.isEmpty()) {
        painter->setFont(cell.font);
        painter->setPen(ink);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setTextDirection(Qt::LeftToRight);
        layout.setWrapMode(QTextOption::NoWrap);
        painter->drawText(QRectF(x, room.top(), width, room.height()),
                          metrics.elidedText(mark.change, Qt::ElideRight, width), layout);
    }
    painter->restore();
}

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
    for (const int role : {int(TGridModel::kMarkWordsRole), int(Qt::ToolTipRole)}) {
        const QString more = index.data(role).toString();
        if (!more.isEmpty())
            tip = tip.isEmpty() ? more : tip + u'\n' + more;
    }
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

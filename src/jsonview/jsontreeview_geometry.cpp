// TJSONTreeView: geometry and scrolling. The vertical scroll bar counts rows (its value is the
// first row in sight), the horizontal one pixels; every row has the same height, so a row's
// place follows from its index alone.
#include "halvo/jsonview/jsontreeview.h"

#include <QScrollBar>

#include <algorithm>

using halvo::jsonview::TTreeNode;

int TJSONTreeView::wholeRowsInSight() const {
    return FRowHeight > 0 ? std::max(1, viewport()->height() / FRowHeight) : 1;
}

QRect TJSONTreeView::rowRect(std::size_t row) const {
    const long long first = verticalScrollBar()->value();
    const long long y = (static_cast<long long>(row) - first) * FRowHeight;
    const int clamped = static_cast<int>(std::clamp<long long>(y, -(1 << 29), 1 << 29));
    return QRect(0, clamped, viewport()->width(), FRowHeight);
}

QRect TJSONTreeView::visualRect(TTreeNode node) const {
    const int row = rowOf(node);
    return row < 0 ? QRect() : rowRect(static_cast<std::size_t>(row));
}

TTreeNode TJSONTreeView::nodeAt(const QPoint& viewportPos) const {
    if (viewportPos.y() < 0 || FRowHeight <= 0)
        return TTreeNode();
    const long long row =
        static_cast<long long>(verticalScrollBar()->value()) + viewportPos.y() / FRowHeight;
    return row < visibleRowCount() ? visibleNode(static_cast<int>(row)) : TTreeNode();
}

void TJSONTreeView::updateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    const int rows = visibleRowCount();
    const int inSight = wholeRowsInSight();
    v->setRange(0, std::max(0, rows - inSight));
    v->setPageStep(inSight);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, FContentWidth - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, FIndent));
}

void TJSONTreeView::scrollToRow(std::size_t rowIndex) {
    QScrollBar* v = verticalScrollBar();
    const long long first = v->value();
    const long long last = first + wholeRowsInSight() - 1;
    const long long row = static_cast<long long>(rowIndex);
    if (row < first)
        v->setValue(static_cast<int>(row));
    else if (row > last)
        v->setValue(static_cast<int>(row - wholeRowsInSight() + 1));
}

void TJSONTreeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TJSONTreeView::scrollContentsBy(int, int) {
    viewport()->update();
}

long long TJSONTreeView::firstRowInSight() const {
    return std::min<long long>(verticalScrollBar()->value(), visibleRowCount());
}

int TJSONTreeView::rowsInSightCount() const {
    // The rows painted, the last one possibly cut by the bottom edge; at least the one that a
    // current row needs, however small the view.
    const int height = viewport()->height();
    const int painted = FRowHeight > 0 ? std::max(1, (height + FRowHeight - 1) / FRowHeight) : 1;
    const long long left = visibleRowCount() - firstRowInSight();
    return static_cast<int>(std::clamp<long long>(left, 0, painted));
}

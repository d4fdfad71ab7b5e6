// TJSONTreeView: hosting a panel at its bottom (the find bar) and painting the rows it marks.
// The panel is a child of the view laid over the bottom of its area, just under the viewport;
// while it shows, the viewport's bottom margin is the panel's height, so that the rows (and a
// row scrolled into sight) end above it instead of under it.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/tree/tree_rows.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

using halvo::jsonview::TRowMarks;
using halvo::tree::TTreeRows;

void TJSONTreeView::setBottomPanel(QWidget* panel) {
    if (panel == FBottomPanel)
        return;
    if (FBottomPanel)
        FBottomPanel->removeEventFilter(this);
    FBottomPanel = panel;
    if (panel) {
        if (panel->parentWidget() != this)
            panel->setParent(this);
        panel->installEventFilter(this);
    }
    placeBottomPanel();
}

void TJSONTreeView::placeBottomPanel() {
    QWidget* panel = FBottomPanel.data();
    const bool shown = panel && !panel->isHidden();
    // Its size hint, as a layout would give it; no less than its minimum (a widget without a
    // layout hints at no size at all).
    const int height =
        shown ? std::max({panel->sizeHint().height(), panel->minimumHeight(), 0}) : 0;
    if (viewportMargins().bottom() != height) {
        setViewportMargins(0, 0, 0, height);
        // The row that was current stays in sight above the panel.
        if (FCurrentId != 0) {
            const std::size_t row =
                FRows->rowOfPosition(FItems.source().depthFirstIndexOf(FCurrentId));
            if (row != TTreeRows::kNpos)
                scrollToRow(row);
        }
    }
    if (shown) {
        const QRect v = viewport()->geometry();
        panel->setGeometry(v.left(), v.bottom() + 1, v.width(), height);
    }
}

bool TJSONTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (FBottomPanel && watched == FBottomPanel &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::LayoutRequest))
        placeBottomPanel();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TJSONTreeView::setRowMarks(TRowMarks marks) {
    if (!marks.positions && !FMarks.positions)
        return;
    FMarks = std::move(marks);
    viewport()->update();
}

bool TJSONTreeView::markedAt(std::size_t pos) const {
    // A binary search a painted row: the marks may be millions, the rows in sight a few dozen.
    return FMarks.positions &&
           std::binary_search(FMarks.positions->begin(), FMarks.positions->end(), pos);
}

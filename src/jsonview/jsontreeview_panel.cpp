// TJSONTreeView: hosting its find bar. The bar is a child of the view laid over the bottom of
// its area, just under the viewport; while it shows, the viewport's bottom margin is the bar's
// height, so that the rows (and a match scrolled into sight) end above it instead of under it.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/tree/tree_rows.h"
#include "json_find_bar.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

using halvo::jsonview::TJsonFindBar;
using halvo::jsonview::TTreeRows;

void TJSONTreeView::showFindBar() {
    if (!FFindBar) {
        // The window's focus chain gets the bar's controls right after the view, not at its end
        // where a control made later would land.
        QWidget* after = this;
        FFindBar = new TJsonFindBar(*this);
        FFindBar->installEventFilter(this);
        connect(FFindBar, &TJsonFindBar::matchesChanged, this, &TJSONTreeView::updateFindMarks);
        for (QWidget* w : FFindBar->tabChain()) {
            setTabOrder(after, w);
            after = w;
        }
    }
    FFindBar->open();
}

void TJSONTreeView::placeFindBar() {
    const bool shown = FFindBar && !FFindBar->isHidden();
    const int height = shown ? FFindBar->sizeHint().height() : 0;
    if (viewportMargins().bottom() != height) {
        setViewportMargins(0, 0, 0, height);
        // The row that was current stays in sight above the bar.
        if (FCurrentId != 0) {
            const std::size_t row =
                FRows->rowOfPosition(FItems.source().depthFirstIndexOf(FCurrentId));
            if (row != TTreeRows::kNpos)
                scrollToRow(row);
        }
    }
    if (shown) {
        const QRect v = viewport()->geometry();
        FFindBar->setGeometry(v.left(), v.bottom() + 1, v.width(), height);
    }
}

bool TJSONTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (FFindBar && watched == FFindBar &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::LayoutRequest)) {
        placeFindBar();
        updateFindMarks();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TJSONTreeView::updateFindMarks() {
    const std::vector<std::uint32_t>* marks =
        FFindBar && !FFindBar->isHidden() ? &FFindBar->matches() : nullptr;
    const long long current = FFindBar ? FFindBar->currentMatch() : -1;
    const std::size_t currentMark = marks && current >= 0 && std::size_t(current) < marks->size()
                                        ? (*marks)[static_cast<std::size_t>(current)]
                                        : TTreeRows::kNpos;
    if (!marks && !FFindMarks)
        return;
    FFindMarks = marks;
    FCurrentMark = currentMark;
    viewport()->update();
}

bool TJSONTreeView::markedAt(std::size_t pos) const {
    // A binary search a painted row: the marks may be millions, the rows in sight a few dozen.
    return FFindMarks && std::binary_search(FFindMarks->begin(), FFindMarks->end(), pos);
}

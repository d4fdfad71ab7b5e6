// TJSONTreeView: binding to a document, loading, expansion and the current node.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/tree/tree_rows.h"

#include "halvo/tree/json_tree_index.h"
#include "jsontreeview_accessible.h"

#include <QScrollBar>

using halvo::json::TJsonTreeSuffixes;
using halvo::jsonview::TTreeNode;
using halvo::tree::TJsonTreeIndex;
using halvo::tree::TTreeRows;
using halvo::tree::TTreeSource;

TJSONTreeView::TJSONTreeView(QWidget* AOwner)
    : QAbstractScrollArea(AOwner), FItems(this, this),
      FRows(std::make_unique<TTreeRows>(FItems.source())) {
    installTreeViewAccessibleFactory();
    createCommands();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The view paints all of its rectangle, frame included, so whatever lies under it is not
    // painted at all: a window may keep a widget there (a memo holding a whole reply) that would
    // otherwise be laid out and drawn only to be covered.
    setAutoFillBackground(true);
    FRowHeight = fontMetrics().height() + 2;
    verticalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

TJSONTreeView::~TJSONTreeView() {
    disconnect(FDocumentConnection);
    notifyAccessibleGone();
}

void TJSONTreeView::setJSONDocument(TJSONDocument* d) {
    if (d == FJSONDocument.data())
        return;
    disconnect(FDocumentConnection);
    FJSONDocument = d;
    if (d) {
        // Whoever owns the document, the view must not outlive its binding to it.
        FDocumentConnection =
            connect(d, &QObject::destroyed, this, &TJSONTreeView::documentDestroyed);
    }
    ClearAll();
    if (d && d->IsActive())
        LoadJson();
}

void TJSONTreeView::setVisibleChildrenCounts(bool value) {
    if (value == FVisibleChildrenCounts)
        return;
    FVisibleChildrenCounts = value;
    LoadJson();
}

void TJSONTreeView::setVisibleByteSizes(bool value) {
    if (value == FVisibleByteSizes)
        return;
    FVisibleByteSizes = value;
    LoadJson();
}

void TJSONTreeView::ClearAll() {
    FItems.Clear();
}

void TJSONTreeView::LoadJson() {
    ClearAll();
    if (!FJSONDocument || !FJSONDocument->IsActive())
        return;
    auto index = std::make_unique<TJsonTreeIndex>();
    // The rows are the document's values, their texts made when painted: the index shares
    // them, so that they outlive a document that takes another text meanwhile.
    if (!index->build(FJSONDocument->sharedRootValue(),
                      TJsonTreeSuffixes{FVisibleChildrenCounts, FVisibleByteSizes})) {
        FItems.assign(std::move(index));
        throw EUnknownJsonValueDescendant();
    }
    // Counting the rows of the new nodes before expanding them would walk the whole tree for
    // its collapsed state only to throw that away.
    FAssigningExpanded = true;
    FItems.assign(std::move(index));
    FAssigningExpanded = false;
    FullExpand();
}

void TJSONTreeView::FullExpand() {
    if (FRows->filtered())
        return;
    FRows->expandAll();
    rowsChanged();
}

void TJSONTreeView::collapseAll() {
    if (FRows->filtered())
        return;
    FRows->collapseAll();
    // The current node goes up to its top-level ancestor's child, the deepest still in sight.
    if (FCurrentId != 0) {
        TTreeNode n = selected();
        // A level is counted by going up (TJsonTreeIndex): count it once.
        for (int level = n.level(); level > 1; --level)
            n = n.parent();
        setCurrentPosition(positionOf(n));
    }
    rowsChanged();
}

void TJSONTreeView::expandToLevel(int level) {
    if (FRows->filtered() || level < 0)
        return;
    FRows->expandToLevel(static_cast<std::uint32_t>(level));
    keepCurrentInSight();
    rowsChanged();
}

void TJSONTreeView::setRowFilter(const std::vector<std::uint32_t>* positions) {
    if (!positions && !FRows->filtered())
        return;
    if (positions)
        FRows->showOnly(*positions);
    else
        FRows->showAll();
    // Rows came and went everywhere: what a screen reader holds of them is read again.
    notifyAccessibleReset();
    keepCurrentInSight();
    rowsChanged();
}

bool TJSONTreeView::rowFilterOn() const {
    return FRows->filtered();
}

void TJSONTreeView::keepCurrentInSight() {
    if (FCurrentId == 0)
        return;
    const TTreeSource& source = FItems.source();
    std::uint32_t id = FCurrentId;
    while (id != TTreeSource::kRootId &&
           FRows->rowOfPosition(source.depthFirstIndexOf(id)) == TTreeRows::kNpos)
        id = source.parentOf(id);
    if (id != TTreeSource::kRootId)
        setCurrentPosition(source.depthFirstIndexOf(id));
    else
        setCurrentPosition(FRows->RowCount() > 0 ? FRows->positionOfRow(0) : TTreeRows::kNpos);
}

void TJSONTreeView::setIndent(int value) {
    value = std::max(0, value);
    if (value == FIndent)
        return;
    FIndent = value;
    FContentWidth = 0;
    updateScrollBars();
    viewport()->update();
}

bool TJSONTreeView::isExpanded(TTreeNode node) const {
    const std::size_t pos = positionOf(node);
    return pos != TTreeRows::kNpos && FRows->isExpanded(pos);
}

void TJSONTreeView::setExpanded(TTreeNode node, bool expanded) {
    const std::size_t pos = positionOf(node);
    if (pos != TTreeRows::kNpos)
        setExpandedAt(pos, expanded);
}

void TJSONTreeView::expandSubtree(TTreeNode node) {
    const std::size_t pos = positionOf(node);
    if (pos == TTreeRows::kNpos || FRows->filtered())
        return;
    FRows->expandSubtree(pos);
    rowsChanged();
}

TTreeNode TJSONTreeView::selected() const {
    return FCurrentId == 0
               ? TTreeNode()
               : FItems.item(static_cast<int>(FItems.source().depthFirstIndexOf(FCurrentId)));
}

void TJSONTreeView::setSelected(TTreeNode node) {
    const std::size_t pos = positionOf(node);
    if (pos != TTreeRows::kNpos) {
        for (TTreeNode p = node.parent(); p; p = p.parent())
            if (!isExpanded(p))
                setExpandedAt(positionOf(p), true);
    }
    setCurrentPosition(pos);
}

int TJSONTreeView::visibleRowCount() const {
    return static_cast<int>(FRows->RowCount());
}

TTreeNode TJSONTreeView::visibleNode(int row) const {
    if (row < 0 || row >= visibleRowCount())
        return TTreeNode();
    return nodeAtPosition(FRows->positionOfRow(static_cast<std::size_t>(row)));
}

int TJSONTreeView::rowOf(TTreeNode node) const {
    const std::size_t pos = positionOf(node);
    if (pos == TTreeRows::kNpos)
        return -1;
    const std::size_t row = FRows->rowOfPosition(pos);
    return row == TTreeRows::kNpos ? -1 : static_cast<int>(row);
}

void TJSONTreeView::nodesReset() {
    FRows->setSource(FItems.source());
    FRows->reset();
    FCurrentId = 0;
    ++FNodesGeneration;
    notifyAccessibleReset();
    FContentWidth = 0;
    if (FAssigningExpanded)
        FRows->expandAll();
    rowsChanged();
    dropRowChanges();
    Q_EMIT selectedChanged();
    Q_EMIT nodesReplaced();
}

void TJSONTreeView::nodesAdded() {
    // The first node added by hand to a loaded tree moves it into a store of its own.
    FRows->setSource(FItems.source());
    FRows->nodesAdded();
    // A node added by hand moves the positions after it: the changes no longer line up.
    dropRowChanges();
    // Nodes often come one by one in a loop: count the rows once, when the loop is over.
    if (!FScrollBarsPending) {
        FScrollBarsPending = true;
        QMetaObject::invokeMethod(this, &TJSONTreeView::rowsChanged, Qt::QueuedConnection);
    }
}

void TJSONTreeView::documentDestroyed() {
    disconnect(FDocumentConnection);
    FJSONDocument = nullptr;
    ClearAll();
}

std::size_t TJSONTreeView::positionOf(TTreeNode node) const {
    if (!node)
        return TTreeRows::kNpos;
    const int index = node.absoluteIndex();
    // A handle of another list gives no position here.
    if (index < 0 || index >= FItems.Count() || FItems.item(index) != node)
        return TTreeRows::kNpos;
    return static_cast<std::size_t>(index);
}

TTreeNode TJSONTreeView::nodeAtPosition(std::size_t pos) const {
    return pos == TTreeRows::kNpos ? TTreeNode() : FItems.item(static_cast<int>(pos));
}

void TJSONTreeView::setCurrentPosition(std::size_t pos) {
    const std::uint32_t id = pos == TTreeRows::kNpos ? 0 : FItems.source().idAtDepthFirst(pos);
    if (pos != TTreeRows::kNpos) {
        const std::size_t row = FRows->rowOfPosition(pos);
        if (row != TTreeRows::kNpos)
            scrollToRow(row);
    }
    if (id == FCurrentId)
        return;
    FCurrentId = id;
    FAccessibleNote.clear();
    viewport()->update();
    Q_EMIT selectedChanged();
    notifyAccessibleFocus();
}

void TJSONTreeView::setExpandedAt(std::size_t pos, bool expanded) {
    if (FRows->filtered() || FRows->isExpanded(pos) == expanded)
        return;
    FRows->setExpanded(pos, expanded);
    FAccessibleNote.clear();
    notifyAccessibleExpanded(pos);
    if (!expanded && FCurrentId != 0) {
        // A current node inside the collapsed subtree hands over to the collapsed node.
        const std::size_t current = FItems.source().depthFirstIndexOf(FCurrentId);
        if (current > pos && current < FItems.source().depthFirstEnd(pos))
            setCurrentPosition(pos);
    }
    rowsChanged();
}

void TJSONTreeView::rowsChanged() {
    FScrollBarsPending = false;
    updateScrollBars();
    viewport()->update();
    // A load while the tree has the focus leaves it with no current row.
    showCurrentRowWhenFocused();
}

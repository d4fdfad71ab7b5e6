// TJSONTreeView: binding to a document, loading, expansion and the current node.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/jsonview/json_tree_builder.h"
#include "jsontreeview_accessible.h"

#include <QScrollBar>

TJSONTreeView::TJSONTreeView(QWidget* AOwner)
    : QAbstractScrollArea(AOwner), FItems(this, this), FRows(FItems.store()) {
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
}

void TJSONTreeView::setJSONDocument(TJSONDocument* D) {
    if (D == FJSONDocument.data())
        return;
    disconnect(FDocumentConnection);
    FJSONDocument = D;
    if (D) {
        // Whoever owns the document, the view must not outlive its binding to it.
        FDocumentConnection =
            connect(D, &QObject::destroyed, this, &TJSONTreeView::documentDestroyed);
    }
    ClearAll();
    if (D && D->IsActive())
        LoadJson();
}

void TJSONTreeView::setVisibleChildrenCounts(bool Value) {
    if (Value == FVisibleChildrenCounts)
        return;
    FVisibleChildrenCounts = Value;
    LoadJson();
}

void TJSONTreeView::setVisibleByteSizes(bool Value) {
    if (Value == FVisibleByteSizes)
        return;
    FVisibleByteSizes = Value;
    LoadJson();
}

void TJSONTreeView::ClearAll() {
    FItems.Clear();
}

void TJSONTreeView::LoadJson() {
    ClearAll();
    if (!FJSONDocument || !FJSONDocument->IsActive())
        return;
    TTreeNodeStore store;
    try {
        // The nodes' texts are made from the document's values when painted: the store shares
        // them, so that they outlive a document that takes another text meanwhile.
        const std::shared_ptr<const TJSONValue> root = FJSONDocument->sharedRootValue();
        buildJsonTree(*root, TJsonTreeSuffixes{FVisibleChildrenCounts, FVisibleByteSizes}, store,
                      root);
    } catch (const EJSONDocument&) {
        FItems.assign(std::move(store));
        throw;
    }
    // Counting the rows of the new nodes before expanding them would walk the whole tree for
    // its collapsed state only to throw that away.
    FAssigningExpanded = true;
    FItems.assign(std::move(store));
    FAssigningExpanded = false;
    FullExpand();
}

void TJSONTreeView::FullExpand() {
    FRows.expandAll();
    rowsChanged();
}

void TJSONTreeView::collapseAll() {
    FRows.collapseAll();
    // The current node goes up to its top-level ancestor's child, the deepest still in sight.
    if (FCurrentId != 0) {
        TTreeNode n = selected();
        while (n.level() > 1)
            n = n.parent();
        setCurrentPosition(positionOf(n));
    }
    rowsChanged();
}

void TJSONTreeView::setIndent(int Value) {
    Value = std::max(0, Value);
    if (Value == FIndent)
        return;
    FIndent = Value;
    FContentWidth = 0;
    updateScrollBars();
    viewport()->update();
}

bool TJSONTreeView::isExpanded(TTreeNode Node) const {
    const std::size_t pos = positionOf(Node);
    return pos != TTreeRows::npos && FRows.isExpanded(pos);
}

void TJSONTreeView::setExpanded(TTreeNode Node, bool Expanded) {
    const std::size_t pos = positionOf(Node);
    if (pos != TTreeRows::npos)
        setExpandedAt(pos, Expanded);
}

void TJSONTreeView::expandSubtree(TTreeNode Node) {
    const std::size_t pos = positionOf(Node);
    if (pos == TTreeRows::npos)
        return;
    FRows.expandSubtree(pos);
    rowsChanged();
}

TTreeNode TJSONTreeView::selected() const {
    return FCurrentId == 0
               ? TTreeNode()
               : FItems.item(static_cast<int>(FItems.store().depthFirstIndexOf(FCurrentId)));
}

void TJSONTreeView::setSelected(TTreeNode Node) {
    const std::size_t pos = positionOf(Node);
    if (pos != TTreeRows::npos) {
        for (TTreeNode p = Node.parent(); p; p = p.parent())
            if (!isExpanded(p))
                setExpandedAt(positionOf(p), true);
    }
    setCurrentPosition(pos);
}

int TJSONTreeView::visibleRowCount() const {
    return static_cast<int>(FRows.RowCount());
}

TTreeNode TJSONTreeView::visibleNode(int Row) const {
    if (Row < 0 || Row >= visibleRowCount())
        return TTreeNode();
    return nodeAtPosition(FRows.positionOfRow(static_cast<std::size_t>(Row)));
}

int TJSONTreeView::rowOf(TTreeNode Node) const {
    const std::size_t pos = positionOf(Node);
    if (pos == TTreeRows::npos)
        return -1;
    const std::size_t row = FRows.rowOfPosition(pos);
    return row == TTreeRows::npos ? -1 : static_cast<int>(row);
}

void TJSONTreeView::nodesReset() {
    FRows.reset();
    FCurrentId = 0;
    FContentWidth = 0;
    if (FAssigningExpanded)
        FRows.expandAll();
    rowsChanged();
    Q_EMIT selectedChanged();
}

void TJSONTreeView::nodesAdded() {
    FRows.nodesAdded();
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

std::size_t TJSONTreeView::positionOf(TTreeNode Node) const {
    if (!Node)
        return TTreeRows::npos;
    const int index = Node.absoluteIndex();
    // A handle of another list gives no position here.
    if (index < 0 || index >= FItems.Count() || FItems.item(index) != Node)
        return TTreeRows::npos;
    return static_cast<std::size_t>(index);
}

TTreeNode TJSONTreeView::nodeAtPosition(std::size_t Pos) const {
    return Pos == TTreeRows::npos ? TTreeNode() : FItems.item(static_cast<int>(Pos));
}

void TJSONTreeView::setCurrentPosition(std::size_t Pos) {
    const std::uint32_t id = Pos == TTreeRows::npos ? 0 : FItems.store().idAtDepthFirst(Pos);
    if (Pos != TTreeRows::npos) {
        const std::size_t row = FRows.rowOfPosition(Pos);
        if (row != TTreeRows::npos)
            scrollToRow(row);
    }
    if (id == FCurrentId)
        return;
    FCurrentId = id;
    viewport()->update();
    Q_EMIT selectedChanged();
    notifyAccessibleFocus();
}

void TJSONTreeView::setExpandedAt(std::size_t Pos, bool Expanded) {
    if (FRows.isExpanded(Pos) == Expanded)
        return;
    FRows.setExpanded(Pos, Expanded);
    if (!Expanded && FCurrentId != 0) {
        // A current node inside the collapsed subtree hands over to the collapsed node.
        const std::size_t current = FItems.store().depthFirstIndexOf(FCurrentId);
        if (current > Pos && current < FItems.store().depthFirstEnd(Pos))
            setCurrentPosition(Pos);
    }
    rowsChanged();
}

void TJSONTreeView::rowsChanged() {
    FScrollBarsPending = false;
    updateScrollBars();
    viewport()->update();
}

// TJSONTreeView: binding to a document, loading, expansion and the current node.
#include "halvo/jsonview/jsontreeview.h"

#include "halvo/jsonview/json_tree_builder.h"
#include "jsontreeview_accessible.h"

#include <QScrollBar>

TJSONTreeView::TJSONTreeView(QWidget* AOwner)
    : QAbstractScrollArea(AOwner), FItems(this, this), FRows(FItems.Store()) {
    InstallTreeViewAccessibleFactory();
    CreateCommands();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The view paints all of its rectangle, frame included, so whatever lies under it is not
    // painted at all: a window may keep a widget there (a memo holding a whole reply) that would
    // otherwise be laid out and drawn only to be covered.
    setAutoFillBackground(true);
    FRowHeight = fontMetrics().height() + 2;
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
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
            connect(D, &QObject::destroyed, this, &TJSONTreeView::DocumentDestroyed);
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
        const std::shared_ptr<const TJSONValue> root = FJSONDocument->SharedRootValue();
        BuildJsonTree(*root, TJsonTreeSuffixes{FVisibleChildrenCounts, FVisibleByteSizes}, store,
                      root);
    } catch (const EJSONDocument&) {
        FItems.Assign(std::move(store));
        throw;
    }
    // Counting the rows of the new nodes before expanding them would walk the whole tree for
    // its collapsed state only to throw that away.
    FAssigningExpanded = true;
    FItems.Assign(std::move(store));
    FAssigningExpanded = false;
    FullExpand();
}

void TJSONTreeView::FullExpand() {
    FRows.ExpandAll();
    RowsChanged();
}

void TJSONTreeView::CollapseAll() {
    FRows.CollapseAll();
    // The current node goes up to its top-level ancestor's child, the deepest still in sight.
    if (FCurrentId != 0) {
        TTreeNode n = Selected();
        while (n.Level() > 1)
            n = n.Parent();
        SetCurrentPosition(PositionOf(n));
    }
    RowsChanged();
}

void TJSONTreeView::setIndent(int Value) {
    Value = std::max(0, Value);
    if (Value == FIndent)
        return;
    FIndent = Value;
    FContentWidth = 0;
    UpdateScrollBars();
    viewport()->update();
}

bool TJSONTreeView::IsExpanded(TTreeNode Node) const {
    const std::size_t pos = PositionOf(Node);
    return pos != TTreeRows::npos && FRows.IsExpanded(pos);
}

void TJSONTreeView::setExpanded(TTreeNode Node, bool Expanded) {
    const std::size_t pos = PositionOf(Node);
    if (pos != TTreeRows::npos)
        SetExpandedAt(pos, Expanded);
}

void TJSONTreeView::ExpandSubtree(TTreeNode Node) {
    const std::size_t pos = PositionOf(Node);
    if (pos == TTreeRows::npos)
        return;
    FRows.ExpandSubtree(pos);
    RowsChanged();
}

TTreeNode TJSONTreeView::Selected() const {
    return FCurrentId == 0
               ? TTreeNode()
               : FItems.Item(static_cast<int>(FItems.Store().DepthFirstIndexOf(FCurrentId)));
}

void TJSONTreeView::setSelected(TTreeNode Node) {
    const std::size_t pos = PositionOf(Node);
    if (pos != TTreeRows::npos) {
        for (TTreeNode p = Node.Parent(); p; p = p.Parent())
            if (!IsExpanded(p))
                SetExpandedAt(PositionOf(p), true);
    }
    SetCurrentPosition(pos);
}

int TJSONTreeView::VisibleRowCount() const {
    return static_cast<int>(FRows.RowCount());
}

TTreeNode TJSONTreeView::VisibleNode(int Row) const {
    if (Row < 0 || Row >= VisibleRowCount())
        return TTreeNode();
    return NodeAtPosition(FRows.PositionOfRow(static_cast<std::size_t>(Row)));
}

int TJSONTreeView::RowOf(TTreeNode Node) const {
    const std::size_t pos = PositionOf(Node);
    if (pos == TTreeRows::npos)
        return -1;
    const std::size_t row = FRows.RowOfPosition(pos);
    return row == TTreeRows::npos ? -1 : static_cast<int>(row);
}

void TJSONTreeView::NodesReset() {
    FRows.Reset();
    FCurrentId = 0;
    FContentWidth = 0;
    if (FAssigningExpanded)
        FRows.ExpandAll();
    RowsChanged();
    Q_EMIT SelectedChanged();
}

void TJSONTreeView::NodesAdded() {
    FRows.NodesAdded();
    // Nodes often come one by one in a loop: count the rows once, when the loop is over.
    if (!FScrollBarsPending) {
        FScrollBarsPending = true;
        QMetaObject::invokeMethod(this, &TJSONTreeView::RowsChanged, Qt::QueuedConnection);
    }
}

void TJSONTreeView::DocumentDestroyed() {
    disconnect(FDocumentConnection);
    FJSONDocument = nullptr;
    ClearAll();
}

std::size_t TJSONTreeView::PositionOf(TTreeNode Node) const {
    if (!Node)
        return TTreeRows::npos;
    const int index = Node.AbsoluteIndex();
    // A handle of another list gives no position here.
    if (index < 0 || index >= FItems.Count() || FItems.Item(index) != Node)
        return TTreeRows::npos;
    return static_cast<std::size_t>(index);
}

TTreeNode TJSONTreeView::NodeAtPosition(std::size_t Pos) const {
    return Pos == TTreeRows::npos ? TTreeNode() : FItems.Item(static_cast<int>(Pos));
}

void TJSONTreeView::SetCurrentPosition(std::size_t Pos) {
    const std::uint32_t id = Pos == TTreeRows::npos ? 0 : FItems.Store().IdAtDepthFirst(Pos);
    if (Pos != TTreeRows::npos) {
        const std::size_t row = FRows.RowOfPosition(Pos);
        if (row != TTreeRows::npos)
            ScrollToRow(row);
    }
    if (id == FCurrentId)
        return;
    FCurrentId = id;
    viewport()->update();
    Q_EMIT SelectedChanged();
    NotifyAccessibleFocus();
}

void TJSONTreeView::SetExpandedAt(std::size_t Pos, bool Expanded) {
    if (FRows.IsExpanded(Pos) == Expanded)
        return;
    FRows.SetExpanded(Pos, Expanded);
    if (!Expanded && FCurrentId != 0) {
        // A current node inside the collapsed subtree hands over to the collapsed node.
        const std::size_t current = FItems.Store().DepthFirstIndexOf(FCurrentId);
        if (current > Pos && current < FItems.Store().DepthFirstEnd(Pos))
            SetCurrentPosition(Pos);
    }
    RowsChanged();
}

void TJSONTreeView::RowsChanged() {
    FScrollBarsPending = false;
    UpdateScrollBars();
    viewport()->update();
}

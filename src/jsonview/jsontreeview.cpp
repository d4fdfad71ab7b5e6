// TJSONTreeView: binding to a document, loading, expansion.
#include "jsontreeview.h"

#include "json_tree_builder.h"

TJSONTreeView::TJSONTreeView(QWidget* AOwner)
    : QTreeView(AOwner), FItems(new TTreeNodes(this, this)) {
    setModel(FItems);
    setHeaderHidden(true);
    // Every node is one line of text; a fixed row height spares the view from measuring each
    // of possibly millions of rows.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    FItems->Clear();
}

void TJSONTreeView::LoadJson() {
    ClearAll();
    if (!FJSONDocument || !FJSONDocument->IsActive())
        return;
    TTreeNodeStore store;
    try {
        BuildJsonTree(*FJSONDocument->RootValue(),
                      TJsonTreeSuffixes{FVisibleChildrenCounts, FVisibleByteSizes}, store);
    } catch (const EJSONDocument&) {
        FItems->Assign(std::move(store));
        throw;
    }
    FItems->Assign(std::move(store));
    FullExpand();
}

void TJSONTreeView::FullExpand() {
    expandAll();
}

void TJSONTreeView::DocumentDestroyed() {
    disconnect(FDocumentConnection);
    FJSONDocument = nullptr;
    ClearAll();
}

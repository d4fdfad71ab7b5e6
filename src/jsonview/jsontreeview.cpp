#include "jsontreeview.h"
TJSONTreeView::TJSONTreeView(QWidget* AOwner) : QTreeView(AOwner), FItems(new TTreeNodes(this, this)) { setModel(FItems); setHeaderHidden(true); }
TJSONTreeView::~TJSONTreeView() = default;
void TJSONTreeView::setJSONDocument(TJSONDocument* D) { FJSONDocument = D; }
void TJSONTreeView::setVisibleChildrenCounts(bool V) { FVisibleChildrenCounts = V; }
void TJSONTreeView::setVisibleByteSizes(bool V) { FVisibleByteSizes = V; }
void TJSONTreeView::ClearAll() {}
void TJSONTreeView::LoadJson() {}
void TJSONTreeView::FullExpand() {}
void TJSONTreeView::DocumentDestroyed() {}

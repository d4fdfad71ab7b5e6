// The node list over its store.
#include "halvo/jsonview/tree_nodes.h"

#include "tree_node_store.h"

#include "halvo/text/qt_units.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <cassert>

namespace halvo::jsonview {

QString TTreeNode::text() const {
    assert(FOwner);
    // A node's text starts with whatever the reply's name or value starts with, U+FEFF included.
    return halvo::text::qStringFromUnits(FOwner->FStore->textOf(FId));
}

int TTreeNode::level() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FStore->at(FId).level);
}

int TTreeNode::Count() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FStore->at(FId).childCount);
}

TTreeNode TTreeNode::item(int i) const {
    assert(FOwner && i >= 0 && static_cast<std::uint32_t>(i) < FOwner->FStore->at(FId).childCount);
    return TTreeNode(FOwner, FOwner->FStore->childOf(FId, static_cast<std::uint32_t>(i)));
}

TTreeNode TTreeNode::parent() const {
    assert(FOwner);
    const std::uint32_t p = FOwner->FStore->at(FId).parent;
    return p == TTreeNodeStore::kRootId ? TTreeNode() : TTreeNode(FOwner, p);
}

int TTreeNode::absoluteIndex() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FStore->depthFirstIndexOf(FId));
}

} // namespace halvo::jsonview

using halvo::jsonview::TTreeNode;
using halvo::jsonview::TTreeNodesObserver;
using halvo::jsonview::TTreeNodeStore;

TTreeNodes::TTreeNodes(QWidget* view, TTreeNodesObserver* observer)
    : FStore(std::make_unique<TTreeNodeStore>()), FView(view), FObserver(observer) {}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
    return static_cast<int>(FStore->Count());
}

void TTreeNodes::Clear() {
    FStore->Clear();
    if (FObserver)
        FObserver->nodesReset();
}

TTreeNode TTreeNodes::AddChild(TTreeNode parentNode, const QString& text) {
    assert(!parentNode || parentNode.FOwner == this);
    const std::uint32_t parentId = parentNode ? parentNode.FId : TTreeNodeStore::kRootId;
    const std::uint32_t id =
        FStore->AddChild(parentId, {reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size())});
    if (FObserver)
        FObserver->nodesAdded();
    return TTreeNode(this, id);
}

void TTreeNodes::BeginUpdate() {
    if (FUpdateCount++ == 0 && FView)
        FView->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    assert(FUpdateCount > 0);
    if (FUpdateCount == 0 || --FUpdateCount > 0 || !FView)
        return;
    FView->setUpdatesEnabled(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(FView.data()))
        area->viewport()->update();
    else
        FView->update();
}

TTreeNode TTreeNodes::item(int i) const {
    assert(i >= 0 && i < Count());
    return TTreeNode(this, FStore->idAtDepthFirst(static_cast<std::size_t>(i)));
}

QString TTreeNodes::text(int i) const {
    return item(i).text();
}

int TTreeNodes::level(int i) const {
    return item(i).level();
}

int TTreeNodes::childCount(int i) const {
    return item(i).Count();
}

int TTreeNodes::topCount() const {
    return static_cast<int>(FStore->at(TTreeNodeStore::kRootId).childCount);
}

TTreeNode TTreeNodes::topItem(int i) const {
    assert(i >= 0 && i < topCount());
    return TTreeNode(this, FStore->childOf(TTreeNodeStore::kRootId, static_cast<std::uint32_t>(i)));
}

void TTreeNodes::assign(TTreeNodeStore&& store) {
    *FStore = std::move(store);
    if (FObserver)
        FObserver->nodesReset();
}

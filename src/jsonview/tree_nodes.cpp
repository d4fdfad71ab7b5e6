// The node list over its store.
#include "halvo/jsonview/tree_nodes.h"

#include "halvo/text/qt_units.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <cassert>

QString TTreeNode::Text() const {
    assert(FOwner);
    // A node's text starts with whatever the reply's name or value starts with, U+FEFF included.
    return halvo::text::QStringFromUnits(FOwner->FStore.TextOf(FId));
}

int TTreeNode::Level() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FStore.At(FId).level);
}

int TTreeNode::Count() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FStore.At(FId).childCount);
}

TTreeNode TTreeNode::Item(int I) const {
    assert(FOwner && I >= 0 && static_cast<std::uint32_t>(I) < FOwner->FStore.At(FId).childCount);
    return TTreeNode(FOwner, FOwner->FStore.ChildOf(FId, static_cast<std::uint32_t>(I)));
}

TTreeNode TTreeNode::Parent() const {
    assert(FOwner);
    const std::uint32_t p = FOwner->FStore.At(FId).parent;
    return p == TTreeNodeStore::kRootId ? TTreeNode() : TTreeNode(FOwner, p);
}

int TTreeNode::AbsoluteIndex() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FStore.DepthFirstIndexOf(FId));
}

TTreeNodes::TTreeNodes(QWidget* View, TTreeNodesObserver* Observer)
    : FView(View), FObserver(Observer) {}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
    return static_cast<int>(FStore.Count());
}

void TTreeNodes::Clear() {
    FStore.Clear();
    if (FObserver)
        FObserver->NodesReset();
}

TTreeNode TTreeNodes::AddChild(TTreeNode ParentNode, const QString& Text) {
    assert(!ParentNode || ParentNode.FOwner == this);
    const std::uint32_t parentId = ParentNode ? ParentNode.FId : TTreeNodeStore::kRootId;
    const std::uint32_t id =
        FStore.AddChild(parentId, {reinterpret_cast<const char16_t*>(Text.utf16()),
                                   static_cast<std::size_t>(Text.size())});
    if (FObserver)
        FObserver->NodesAdded();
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

TTreeNode TTreeNodes::Item(int I) const {
    assert(I >= 0 && I < Count());
    return TTreeNode(this, FStore.IdAtDepthFirst(static_cast<std::size_t>(I)));
}

QString TTreeNodes::Text(int I) const {
    return Item(I).Text();
}

int TTreeNodes::Level(int I) const {
    return Item(I).Level();
}

int TTreeNodes::ChildCount(int I) const {
    return Item(I).Count();
}

int TTreeNodes::TopCount() const {
    return static_cast<int>(FStore.At(TTreeNodeStore::kRootId).childCount);
}

TTreeNode TTreeNodes::TopItem(int I) const {
    assert(I >= 0 && I < TopCount());
    return TTreeNode(this, FStore.ChildOf(TTreeNodeStore::kRootId, static_cast<std::uint32_t>(I)));
}

void TTreeNodes::Assign(TTreeNodeStore&& Store) {
    FStore = std::move(Store);
    if (FObserver)
        FObserver->NodesReset();
}

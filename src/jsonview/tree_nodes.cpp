// The node list over its store.
#include "halvo/jsonview/tree_nodes.h"

#include "halvo/tree/tree_copy.h"
#include "halvo/tree/tree_node_store.h"

#include "halvo/text/qt_units.h"
#include "halvo/text/text_utils.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <cassert>

namespace halvo::jsonview {

QString TTreeNode::text() const {
    assert(FOwner);
    // A node's text starts with whatever the reply's name or value starts with, U+FEFF included.
    return halvo::text::qStringFromUnits(FOwner->FSource->textOf(FId));
}

int TTreeNode::level() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FSource->levelOf(FId));
}

int TTreeNode::Count() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FSource->childCountOf(FId));
}

TTreeNode TTreeNode::item(int i) const {
    assert(FOwner && i >= 0 && static_cast<std::uint32_t>(i) < FOwner->FSource->childCountOf(FId));
    return TTreeNode(FOwner, FOwner->FSource->childOf(FId, static_cast<std::uint32_t>(i)));
}

TTreeNode TTreeNode::parent() const {
    assert(FOwner);
    const std::uint32_t p = FOwner->FSource->parentOf(FId);
    return p == halvo::tree::TTreeSource::kRootId ? TTreeNode() : TTreeNode(FOwner, p);
}

int TTreeNode::absoluteIndex() const {
    assert(FOwner);
    return static_cast<int>(FOwner->FSource->depthFirstIndexOf(FId));
}

} // namespace halvo::jsonview

using halvo::jsonview::TTreeNode;
using halvo::jsonview::TTreeNodesObserver;
using halvo::tree::TTreeNodeStore;
using halvo::tree::TTreeSource;

TTreeNodes::TTreeNodes(QWidget* view, TTreeNodesObserver* observer)
    : FSource(std::make_unique<TTreeNodeStore>()), FView(view), FObserver(observer) {}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
    return static_cast<int>(FSource->Count());
}

void TTreeNodes::Clear() {
    // A fresh source gives the memory of a large tree back at once.
    FSource = std::make_unique<TTreeNodeStore>();
    if (FObserver)
        FObserver->nodesReset();
}

TTreeNode TTreeNodes::AddChild(TTreeNode parentNode, const QString& text) {
    assert(!parentNode || parentNode.FOwner == this);
    const std::uint32_t parentId = parentNode ? parentNode.FId : TTreeSource::kRootId;
    const std::uint32_t id = storeForAdding().AddChild(parentId, halvo::text::unitsOf(text));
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
    return TTreeNode(this, FSource->idAtDepthFirst(static_cast<std::size_t>(i)));
}

QString TTreeNodes::text(int i) const {
    return item(i).text();
}

QString TTreeNodes::textStart(int i, std::size_t maxUnits) const {
    std::u16string text;
    // One unit more than asked tells a text that was cut from one that just fits.
    FSource->appendTextOf(item(i).id(), text, maxUnits + 1);
    const QString start = halvo::text::qStringFromUnits(text);
    return halvo::text::elidedStart(start, static_cast<qsizetype>(maxUnits));
}

int TTreeNodes::level(int i) const {
    return item(i).level();
}

int TTreeNodes::childCount(int i) const {
    return item(i).Count();
}

int TTreeNodes::topCount() const {
    return static_cast<int>(FSource->childCountOf(TTreeSource::kRootId));
}

TTreeNode TTreeNodes::topItem(int i) const {
    assert(i >= 0 && i < topCount());
    return TTreeNode(this, FSource->childOf(TTreeSource::kRootId, static_cast<std::uint32_t>(i)));
}

void TTreeNodes::assign(TTreeNodeStore&& store) {
    assign(std::make_unique<TTreeNodeStore>(std::move(store)));
}

void TTreeNodes::assign(std::unique_ptr<TTreeSource> source) {
    FSource = source ? std::move(source) : std::make_unique<TTreeNodeStore>();
    if (FObserver)
        FObserver->nodesReset();
}

TTreeNodeStore& TTreeNodes::storeForAdding() {
    if (auto* store = dynamic_cast<TTreeNodeStore*>(FSource.get()))
        return *store;
    // The loaded tree's rows become nodes of a store, with the same ids and texts, so that
    // handles and expanded states stay as they were; the new node then goes in after them. The
    // store keeps the loaded source, which its texts are still made by; a copy that fails leaves
    // the list as it was.
    auto store = std::make_unique<TTreeNodeStore>();
    halvo::tree::copyTree(FSource, *store);
    FSource = std::move(store);
    return static_cast<TTreeNodeStore&>(*FSource);
}

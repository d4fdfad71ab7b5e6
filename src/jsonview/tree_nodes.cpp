// The node list as an item model. Index ids are node ids run through a bijective mix: Qt's
// hash of a model index adds the id to the row, and the small sequential ids of a large tree
// then pile up in a few hash buckets, which makes expanding every node quadratic.
#include "tree_nodes.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <cassert>

namespace {

static_assert(sizeof(quintptr) == 8, "index ids are mixed as 64-bit values");

constexpr quintptr kMixMultiplier = 0x9E3779B97F4A7C15ULL;

constexpr quintptr inverseOf(quintptr a) {
    quintptr x = a; // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}
constexpr quintptr kMixInverse = inverseOf(kMixMultiplier);
static_assert(kMixMultiplier * kMixInverse == 1);

quintptr mixId(std::uint32_t id) {
    quintptr x = quintptr{id} * kMixMultiplier;
    return x ^ (x >> 32);
}

std::uint32_t unmixId(quintptr x) {
    x ^= x >> 32;
    return static_cast<std::uint32_t>(x * kMixInverse);
}

QString toQString(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QString TTreeNode::Text() const {
    assert(FOwner);
    return toQString(FOwner->FStore.TextOf(FId));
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

TTreeNodes::TTreeNodes(QWidget* View, QObject* Parent) : QAbstractItemModel(Parent), FView(View) {}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
    return static_cast<int>(FStore.Count());
}

void TTreeNodes::Clear() {
    beginResetModel();
    FStore.Clear();
    endResetModel();
}

TTreeNode TTreeNodes::AddChild(TTreeNode ParentNode, const QString& Text) {
    assert(!ParentNode || ParentNode.FOwner == this);
    const std::uint32_t parentId = ParentNode ? ParentNode.FId : TTreeNodeStore::kRootId;
    const int row = static_cast<int>(FStore.At(parentId).childCount);
    beginInsertRows(ParentNode ? IndexOf(ParentNode) : QModelIndex(), row, row);
    const std::uint32_t id =
        FStore.AddChild(parentId, {reinterpret_cast<const char16_t*>(Text.utf16()),
                                   static_cast<std::size_t>(Text.size())});
    endInsertRows();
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

int TTreeNodes::TopCount() const {
    return static_cast<int>(FStore.At(TTreeNodeStore::kRootId).childCount);
}

TTreeNode TTreeNodes::TopItem(int I) const {
    assert(I >= 0 && I < TopCount());
    return TTreeNode(this, FStore.ChildOf(TTreeNodeStore::kRootId, static_cast<std::uint32_t>(I)));
}

void TTreeNodes::Assign(TTreeNodeStore&& Store) {
    beginResetModel();
    FStore = std::move(Store);
    endResetModel();
}

QModelIndex TTreeNodes::IndexOf(TTreeNode Node) const {
    if (!Node || Node.FOwner != this)
        return QModelIndex();
    return createIndex(static_cast<int>(FStore.At(Node.FId).row), 0, mixId(Node.FId));
}

TTreeNode TTreeNodes::NodeOf(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.model() != this)
        return TTreeNode();
    return TTreeNode(this, IdOf(Index));
}

std::uint32_t TTreeNodes::IdOf(const QModelIndex& Index) const {
    return Index.isValid() ? unmixId(Index.internalId()) : TTreeNodeStore::kRootId;
}

QModelIndex TTreeNodes::index(int Row, int Column, const QModelIndex& Parent) const {
    if (Row < 0 || Column != 0 || (Parent.isValid() && Parent.column() != 0))
        return QModelIndex();
    const std::uint32_t parentId = IdOf(Parent);
    if (static_cast<std::uint32_t>(Row) >= FStore.At(parentId).childCount)
        return QModelIndex();
    return createIndex(Row, 0, mixId(FStore.ChildOf(parentId, static_cast<std::uint32_t>(Row))));
}

QModelIndex TTreeNodes::parent(const QModelIndex& Child) const {
    if (!Child.isValid())
        return QModelIndex();
    const std::uint32_t p = FStore.At(IdOf(Child)).parent;
    if (p == TTreeNodeStore::kRootId)
        return QModelIndex();
    return createIndex(static_cast<int>(FStore.At(p).row), 0, mixId(p));
}

int TTreeNodes::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() && Parent.column() != 0)
        return 0;
    return static_cast<int>(FStore.At(IdOf(Parent)).childCount);
}

int TTreeNodes::columnCount(const QModelIndex&) const {
    return 1;
}

bool TTreeNodes::hasChildren(const QModelIndex& Parent) const {
    return rowCount(Parent) > 0;
}

QVariant TTreeNodes::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Role != Qt::DisplayRole)
        return QVariant();
    return toQString(FStore.TextOf(IdOf(Index)));
}

Qt::ItemFlags TTreeNodes::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this hint a full expansion records every leaf as expanded too: one persistent
    // index per node instead of one per container. A leaf that later gets a child loses the
    // hint at once, since flags are asked for afresh.
    if (FStore.At(IdOf(Index)).childCount == 0)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

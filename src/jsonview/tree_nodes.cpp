#include "tree_nodes.h"
#include <QWidget>
QString TTreeNode::Text() const { return {}; }
int TTreeNode::Level() const { return 0; }
int TTreeNode::Count() const { return 0; }
TTreeNode TTreeNode::Item(int) const { return {}; }
TTreeNode TTreeNode::Parent() const { return {}; }
TTreeNodes::TTreeNodes(QWidget* View, QObject* Parent) : QAbstractItemModel(Parent), FView(View) {}
TTreeNodes::~TTreeNodes() = default;
int TTreeNodes::Count() const { return 0; }
void TTreeNodes::Clear() {}
TTreeNode TTreeNodes::AddChild(TTreeNode, const QString&) { return {}; }
void TTreeNodes::BeginUpdate() {}
void TTreeNodes::EndUpdate() {}
TTreeNode TTreeNodes::Item(int) const { return {}; }
int TTreeNodes::TopCount() const { return 0; }
TTreeNode TTreeNodes::TopItem(int) const { return {}; }
void TTreeNodes::Assign(TTreeNodeStore&&) {}
QModelIndex TTreeNodes::IndexOf(TTreeNode) const { return {}; }
TTreeNode TTreeNodes::NodeOf(const QModelIndex&) const { return {}; }
QModelIndex TTreeNodes::index(int, int, const QModelIndex&) const { return {}; }
QModelIndex TTreeNodes::parent(const QModelIndex&) const { return {}; }
int TTreeNodes::rowCount(const QModelIndex&) const { return 0; }
int TTreeNodes::columnCount(const QModelIndex&) const { return 1; }
bool TTreeNodes::hasChildren(const QModelIndex&) const { return false; }
QVariant TTreeNodes::data(const QModelIndex&, int) const { return {}; }
Qt::ItemFlags TTreeNodes::flags(const QModelIndex&) const { return {}; }
std::uint32_t TTreeNodes::IdOf(const QModelIndex&) const { return 0; }

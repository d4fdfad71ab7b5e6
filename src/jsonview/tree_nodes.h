// TTreeNodes: the node list of a TJSONTreeView, and the item model that the view shows.
// Nodes carry only their text. They are kept in one compact store (a record per node, child
// lists side by side, all texts in one UTF-16 buffer), so that trees of millions of nodes load
// and expand quickly. TTreeNode is a small handle to one node; it stays valid until Clear().
//
// Error contract: the queries take indexes and handles that must be valid (checked by assert);
// adding nodes may throw std::bad_alloc.
#pragma once

#include "tree_node_store.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>

class QWidget;
class TTreeNodes;

class TTreeNode {
public:
    TTreeNode() = default;
    TTreeNode(std::nullptr_t) {}

    explicit operator bool() const { return FOwner != nullptr; }
    bool operator==(const TTreeNode&) const = default;

    QString Text() const;
    // 0 for a top-level node.
    int Level() const;
    // Number of direct children.
    int Count() const;
    TTreeNode Item(int I) const;
    TTreeNode Parent() const;

private:
    friend class TTreeNodes;
    TTreeNode(const TTreeNodes* Owner, std::uint32_t Id) : FOwner(Owner), FId(Id) {}

    const TTreeNodes* FOwner = nullptr;
    std::uint32_t FId = 0;
};

class TTreeNodes : public QAbstractItemModel {
    Q_OBJECT

public:
    // View is the widget whose repainting BeginUpdate/EndUpdate suspend (may be nullptr).
    explicit TTreeNodes(QWidget* View, QObject* Parent = nullptr);
    ~TTreeNodes() override;

    // Number of nodes on all levels.
    int Count() const;
    void Clear();
    // Appends a node with Text as the last child of ParentNode (top level for a null handle).
    TTreeNode AddChild(TTreeNode ParentNode, const QString& Text);
    // Suspend repainting of the view; nestable; the view repaints once at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    // Read access by depth-first index (0 .. Count()-1).
    TTreeNode Item(int I) const;
    QString Text(int I) const { return Item(I).Text(); }
    int Level(int I) const { return Item(I).Level(); }
    int ChildCount(int I) const { return Item(I).Count(); }

    // Top-level nodes.
    int TopCount() const;
    TTreeNode TopItem(int I) const;

    // Replaces every node at once with a store built elsewhere (one model reset).
    void Assign(TTreeNodeStore&& Store);

    QModelIndex IndexOf(TTreeNode Node) const;
    TTreeNode NodeOf(const QModelIndex& Index) const;

    // QAbstractItemModel
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    bool hasChildren(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    friend class TTreeNode;
    std::uint32_t IdOf(const QModelIndex& Index) const;

    TTreeNodeStore FStore;
    QPointer<QWidget> FView;
    int FUpdateCount = 0;
};

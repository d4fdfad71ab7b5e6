// TTreeNodes: the node list of a TJSONTreeView. Nodes carry only their text. They are kept in
// one compact store (a record per node, child lists side by side, all texts in one UTF-16
// buffer), so that trees of millions of nodes load quickly; the view draws its rows straight
// from it. TTreeNode is a small handle to one node; it stays valid until Clear(). Text(i) and
// TTreeNode::Text() are the only ways to read a node's text.
//
// Error contract: the queries take indexes and handles that must be valid (checked by assert);
// adding nodes may throw std::bad_alloc.
#pragma once

#include "halvo/jsonview/tree_node_store.h"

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

    QString text() const;
    // 0 for a top-level node.
    int level() const;
    // Number of direct children.
    int Count() const;
    TTreeNode item(int i) const;
    TTreeNode parent() const;
    // Position in depth-first order over all levels, as Items().Item() counts.
    int absoluteIndex() const;
    // The node's id in its list's store.
    std::uint32_t id() const { return FId; }

private:
    friend class TTreeNodes;
    TTreeNode(const TTreeNodes* owner, std::uint32_t id) : FOwner(owner), FId(id) {}

    const TTreeNodes* FOwner = nullptr;
    std::uint32_t FId = 0;
};

// Told by TTreeNodes when its nodes change (the view that shows them).
class TTreeNodesObserver {
public:
    // Every node was removed or replaced.
    virtual void nodesReset() = 0;
    // Nodes were appended.
    virtual void nodesAdded() = 0;

protected:
    ~TTreeNodesObserver() = default;
};

class TTreeNodes {
public:
    // View is the widget whose repainting BeginUpdate/EndUpdate suspend (may be nullptr).
    explicit TTreeNodes(QWidget* view, TTreeNodesObserver* observer = nullptr);
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;
    ~TTreeNodes();

    // Number of nodes on all levels.
    int Count() const;
    void Clear();
    // Appends a node with Text as the last child of ParentNode (top level for a null handle).
    TTreeNode AddChild(TTreeNode parentNode, const QString& text);
    // Suspend repainting of the view; nestable; the view repaints once at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool isUpdating() const { return FUpdateCount > 0; }

    // Read access by depth-first index (0 .. Count()-1).
    TTreeNode item(int i) const;
    QString text(int i) const;
    int level(int i) const;
    int childCount(int i) const;

    // Top-level nodes.
    int topCount() const;
    TTreeNode topItem(int i) const;

    // Replaces every node at once with a store built elsewhere.
    void assign(TTreeNodeStore&& store);

    const TTreeNodeStore& store() const { return FStore; }

private:
    friend class TTreeNode;

    TTreeNodeStore FStore;
    QPointer<QWidget> FView;
    TTreeNodesObserver* FObserver;
    int FUpdateCount = 0;
};

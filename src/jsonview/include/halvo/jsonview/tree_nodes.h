// TTreeNodes: the node list of a TJSONTreeView. Nodes carry only their text. A tree loaded from a
// JSON document is the document's value model itself, seen through an index of its records (a
// row is a value or a member, its text made when it is read); a tree built node by node is kept
// in one compact store (a record per node, child lists side by side, all texts in one UTF-16
// buffer), which a loaded tree also moves into when it gets a node by hand. The view draws its
// rows straight from either. TTreeNode is a small handle to one node; it stays valid until
// Clear(). text(i), textStart(i) and TTreeNode::text() are the only ways to read a node's text.
//
// Error contract: the queries take indexes and handles that must be valid (checked by assert);
// adding nodes may throw std::bad_alloc.
#pragma once

#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class QWidget;
class TTreeNodes;

namespace halvo::tree {
class TTreeNodeStore;
class TTreeSource;
} // namespace halvo::tree

namespace halvo::jsonview {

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
    // Position in depth-first order over all levels, as Items().item() counts.
    int absoluteIndex() const;
    // The node's id in its list's source.
    std::uint32_t id() const { return FId; }

private:
    friend class ::TTreeNodes;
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

} // namespace halvo::jsonview

class TTreeNodes {
public:
    // view is the widget whose repainting BeginUpdate/EndUpdate suspend (may be nullptr).
    explicit TTreeNodes(QWidget* view, halvo::jsonview::TTreeNodesObserver* observer = nullptr);
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;
    ~TTreeNodes();

    // Number of nodes on all levels.
    int Count() const;
    void Clear();
    // Appends a node with text as the last child of parentNode (top level for a null handle).
    halvo::jsonview::TTreeNode AddChild(halvo::jsonview::TTreeNode parentNode, const QString& text);
    // Suspend repainting of the view; nestable; the view repaints once at the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool isUpdating() const { return FUpdateCount > 0; }

    // Read access by depth-first index (0 .. Count()-1).
    halvo::jsonview::TTreeNode item(int i) const;
    QString text(int i) const;
    // The start of node i's text, for a view that shows only what fits: the whole text when it
    // has at most maxUnits UTF-16 units, else its first maxUnits (less half a surrogate pair)
    // followed by U+2026. The rest is never read.
    QString textStart(int i, std::size_t maxUnits) const;
    int level(int i) const;
    int childCount(int i) const;

    // Top-level nodes.
    int topCount() const;
    halvo::jsonview::TTreeNode topItem(int i) const;

    // Replaces every node at once with a store or a source built elsewhere.
    void assign(halvo::tree::TTreeNodeStore&& store);
    void assign(std::unique_ptr<halvo::tree::TTreeSource> source);

    const halvo::tree::TTreeSource& source() const { return *FSource; }

private:
    friend class halvo::jsonview::TTreeNode;

    // The store that AddChild appends to; a tree of another source moves into one first.
    halvo::tree::TTreeNodeStore& storeForAdding();

    // Held apart so that users of the list do not depend on the source's layout; shared with the
    // store that a loaded tree is copied into when it gets a node by hand (tree_copy.h).
    std::shared_ptr<halvo::tree::TTreeSource> FSource;
    QPointer<QWidget> FView;
    halvo::jsonview::TTreeNodesObserver* FObserver;
    int FUpdateCount = 0;
};

// TJSONTreeView: a tree view that shows the root value of a bound TJSONDocument as text nodes,
// one per value, with optional child counts and size estimates on container nodes, fully
// expanded after each load.
//
// The view keeps no object per row: it paints the rows in sight straight from its node list
// (a row is a node in depth-first order, less collapsed subtrees; every row is one text line
// high), and what it adds per node is one byte of expanded state, plus, once something is
// collapsed, the subtree ends that the node store derives. Users expand and collapse with the
// mouse (the branch indicator, a double click) and the keys of a tree (arrows, Home, End,
// PageUp, PageDown, '+', '-', '*'); Tab and Shift+Tab move on to the next control.
//
// Error contract: LoadJson throws EUnknownJsonValueDescendant for a value of no known kind (not
// produced by the parse) and std::bad_alloc when memory runs out; nodes added before stay.
// The view never owns its document and forgets it as soon as the document is destroyed.
#pragma once

#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/tree_nodes.h"
#include "halvo/jsonview/tree_rows.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>

class TJSONTreeView : public QAbstractScrollArea, private TTreeNodesObserver {
    Q_OBJECT

public:
    explicit TJSONTreeView(QWidget* AOwner = nullptr);
    ~TJSONTreeView() override;

    TJSONDocument* JSONDocument() const { return FJSONDocument.data(); }
    // Binds D (not owned). A different document clears the nodes and, when active, loads them.
    void setJSONDocument(TJSONDocument* D);

    bool VisibleChildrenCounts() const { return FVisibleChildrenCounts; }
    void setVisibleChildrenCounts(bool Value);
    bool VisibleByteSizes() const { return FVisibleByteSizes; }
    void setVisibleByteSizes(bool Value);

    // Removes every node.
    void ClearAll();
    // Rebuilds all nodes from the bound document and expands them.
    void LoadJson();
    // Expands every node.
    void FullExpand();
    // Collapses every node but the top-level ones, whose children stay in sight.
    void collapseAll();

    TTreeNodes& Items() { return FItems; }
    const TTreeNodes& Items() const { return FItems; }

    // Horizontal distance between levels, in pixels; also the width of the branch indicator.
    int Indent() const { return FIndent; }
    void setIndent(int Value);

    // Expanded state of one node. A node with no children may be expanded too; it shows
    // nothing more until it gets children. Added nodes start collapsed.
    bool isExpanded(TTreeNode Node) const;
    void setExpanded(TTreeNode Node, bool Expanded);
    void expand(TTreeNode Node) { setExpanded(Node, true); }
    void collapse(TTreeNode Node) { setExpanded(Node, false); }
    // Expands Node and every node below it.
    void expandSubtree(TTreeNode Node);

    // The current node, shown highlighted, which the keys move (null when there is none).
    TTreeNode selected() const;
    // Makes Node current, expanding its ancestors and scrolling it into sight.
    void setSelected(TTreeNode Node);

    // Rows: the nodes not hidden by a collapsed ancestor, top to bottom.
    int visibleRowCount() const;
    TTreeNode visibleNode(int Row) const;
    // The row of Node, or -1 while a collapsed ancestor hides it.
    int rowOf(TTreeNode Node) const;
    // Height of every row, in pixels.
    int rowHeight() const { return FRowHeight; }
    // The node painted at a point of the viewport (null below the last row).
    TTreeNode nodeAt(const QPoint& ViewportPos) const;
    // The whole row of Node in viewport coordinates (empty while hidden).
    QRect visualRect(TTreeNode Node) const;

    // What the copy commands take from the current node: its text as shown, its value as text
    // (see json_node_copy.h) and its path from the root. Value and path are empty (and the
    // commands do nothing) for no current node or one that was not loaded from a document.
    QString selectedValueText() const;
    QString selectedPath(bool* LeadsToFirstOfRepeatedName = nullptr) const;
    // The commands of the context menu, each with its key while the view has the focus:
    // Copy (Ctrl+C), Copy value (Ctrl+Shift+C), Copy path (Ctrl+Alt+C), Expand all
    // (Ctrl+Shift+Right) and Collapse all (Ctrl+Shift+Left).
    void copySelectedText();
    void copySelectedValue();
    void copySelectedPath();
    QMenu* contextMenu() const { return FMenu; }

Q_SIGNALS:
    // The current node changed.
    void selectedChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool viewportEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    friend class TJSONTreeViewAccessible;

    // TTreeNodesObserver
    void nodesReset() override;
    void nodesAdded() override;

    void documentDestroyed();
    std::size_t positionOf(TTreeNode Node) const;
    TTreeNode nodeAtPosition(std::size_t Pos) const;
    // Makes the row current (npos for none) and scrolls it into sight.
    void setCurrentPosition(std::size_t Pos);
    void setExpandedAt(std::size_t Pos, bool Expanded);
    void rowsChanged();
    void updateScrollBars();
    void scrollToRow(std::size_t Row);
    int rowsInSight() const;
    int textLeft(int Level) const;
    // The row rectangle (viewport coordinates) of a row, whether in sight or not.
    QRect rowRect(std::size_t Row) const;
    void notifyAccessibleFocus();
    void createCommands();
    void updateCommands();
    bool showToolTip(const QPoint& Pos, const QPoint& GlobalPos);

    TTreeNodes FItems;
    TTreeRows FRows;
    QPointer<TJSONDocument> FJSONDocument;
    QMetaObject::Connection FDocumentConnection;
    bool FVisibleChildrenCounts = true;
    bool FVisibleByteSizes = false;
    int FIndent = 19;
    int FRowHeight = 0;
    std::uint32_t FCurrentId = 0; // node id; 0 (the invisible root) for none
    int FContentWidth = 0;        // widest row painted so far, in pixels
    bool FScrollBarsPending = false;
    bool FAssigningExpanded = false; // LoadJson hands over a tree that it expands at once
    QMenu* FMenu = nullptr;
    QAction* FCopyAction = nullptr;
    QAction* FCopyValueAction = nullptr;
    QAction* FCopyPathAction = nullptr;
    QAction* FExpandAllAction = nullptr;
    QAction* FCollapseAllAction = nullptr;
};

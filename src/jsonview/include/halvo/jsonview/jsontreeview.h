// TJSONTreeView: a tree view that shows the root value of a bound TJSONDocument as text nodes,
// one per value, with optional child counts and size estimates on container nodes, fully
// expanded after each load.
//
// The view keeps no object per row: it paints the rows in sight straight from its node list
// (a row is a node in depth-first order, less collapsed subtrees; every row is one text line
// high). A loaded document's rows are the model's own records (12 bytes a row: where the record
// is and which row is its parent); once a node is collapsed on its own the view adds one byte of
// expanded state a row, and the subtree ends (4 bytes a row) that its source derives then.
// Users expand and collapse with the mouse (the branch indicator, a double click) and the keys
// of a tree (arrows, Home, End, PageUp, PageDown, '+', '-', '*', Ctrl+1 .. Ctrl+5 to expand to
// a level); Tab and Shift+Tab move on to the next control. Ctrl+F and the menu's "Find..." ask
// for a find (findRequested): whoever attaches one (src/find) gives the view a panel under the
// rows, the rows to mark and a row filter, through the view's own interface below.
//
// Error contract: LoadJson throws EUnknownJsonValueDescendant for a value of no known kind (not
// produced by the parse) and std::bad_alloc when memory runs out; nodes added before stay.
// The view never owns its document and forgets it as soon as the document is destroyed.
#pragma once

#include "halvo/json/json_compare.h"
#include "halvo/jsonview/jsondoc.h"
#include "halvo/jsonview/tree_nodes.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QColor>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvo::tree {
class TTreeRows;
} // namespace halvo::tree

class QPainter;

namespace halvo::jsonview {
class TJSONTreeViewAccessible;
class TJSONTreeRowAccessible;

// Rows painted marked behind their text, in colours of their own (with their own text colour,
// so that a mark reads whatever the palette is), the current one stronger.
struct TRowMarks {
    // Depth-first positions, ascending; null for no marks. Shared, so that handing
    // millions of them over copies nothing and the view keeps no pointer into another's vector.
    std::shared_ptr<const std::vector<std::uint32_t>> positions;
    std::size_t current = static_cast<std::size_t>(-1); // the position marked stronger, if any
    QColor match;
    QColor currentMatch;
    QColor text;
};

// What changed since the reply before the one shown (halvo/json/json_compare.h), for the rows to
// show it: the comparison made with the loaded model, or why there is none.
struct TRowChanges {
    // Null: nothing was compared (see note).
    std::shared_ptr<const halvo::json::TJSONChanges> changes;
    // Why nothing was compared ("too large to compare"), said where the changes' count would be.
    QString note;
};

// The colours of the rows that changed. Fixed, as the find's are, so that the text on them keeps
// at least 4.5:1 whatever the palette; each row also shows a bar at its start and says what it
// was after its text, so that no change is told by colour alone.
struct TChangeColours {
    QColor changed; // behind a changed row
    QColor added;   // behind an added row and the rows new with it
    QColor text;    // the text on either
    QColor changedBar;
    QColor addedBar;
};
TChangeColours changeColours();
} // namespace halvo::jsonview

class TJSONTreeView : public QAbstractScrollArea, private halvo::jsonview::TTreeNodesObserver {
    Q_OBJECT

public:
    explicit TJSONTreeView(QWidget* AOwner = nullptr);
    ~TJSONTreeView() override;

    TJSONDocument* JSONDocument() const { return FJSONDocument.data(); }
    // Binds d (not owned). A different document clears the nodes and, when active, loads them.
    void setJSONDocument(TJSONDocument* d);

    bool VisibleChildrenCounts() const { return FVisibleChildrenCounts; }
    void setVisibleChildrenCounts(bool value);
    bool VisibleByteSizes() const { return FVisibleByteSizes; }
    void setVisibleByteSizes(bool value);

    // Removes every node.
    void ClearAll();
    // Rebuilds all nodes from the bound document and expands them.
    void LoadJson();
    // Expands every node.
    void FullExpand();
    // Collapses every node but the top-level ones, whose children stay in sight.
    void collapseAll();

    // Expands the nodes above level (the root value's row is level 0: level 1 shows its
    // children, collapsed) and collapses the rest; the current row goes up to the nearest node
    // still in sight. Ctrl+1 .. Ctrl+5 while the view has the focus, and its menu.
    void expandToLevel(int level);

    // Shows only the nodes at the given depth-first positions (ascending) and their ancestors,
    // or every row again for null. The list is read at once, not kept. While a filter stands,
    // expanding and collapsing do nothing, and the expanded state stays as it was for when the
    // filter goes; the current row goes up to the nearest node still in sight.
    void setRowFilter(const std::vector<std::uint32_t>* positions);
    bool rowFilterOn() const;

    TTreeNodes& Items() { return FItems; }
    const TTreeNodes& Items() const { return FItems; }

    // Horizontal distance between levels, in pixels; also the width of the branch indicator.
    int Indent() const { return FIndent; }
    void setIndent(int value);

    // Expanded state of one node. A node with no children may be expanded too; it shows
    // nothing more until it gets children. Added nodes start collapsed.
    bool isExpanded(halvo::jsonview::TTreeNode node) const;
    void setExpanded(halvo::jsonview::TTreeNode node, bool expanded);
    void expand(halvo::jsonview::TTreeNode node) { setExpanded(node, true); }
    void collapse(halvo::jsonview::TTreeNode node) { setExpanded(node, false); }
    // Expands node and every node below it.
    void expandSubtree(halvo::jsonview::TTreeNode node);

    // The current node, shown highlighted, which the keys move (null when there is none).
    halvo::jsonview::TTreeNode selected() const;
    // Makes node current, expanding its ancestors and scrolling it into sight.
    void setSelected(halvo::jsonview::TTreeNode node);

    // Rows: the nodes not hidden by a collapsed ancestor, top to bottom.
    int visibleRowCount() const;
    halvo::jsonview::TTreeNode visibleNode(int row) const;
    // The row of node, or -1 while a collapsed ancestor hides it.
    int rowOf(halvo::jsonview::TTreeNode node) const;
    // Height of every row, in pixels.
    int rowHeight() const { return FRowHeight; }
    // The node painted at a point of the viewport (null below the last row).
    halvo::jsonview::TTreeNode nodeAt(const QPoint& viewportPos) const;
    // The whole row of node in viewport coordinates (empty while hidden).
    QRect visualRect(halvo::jsonview::TTreeNode node) const;

    // What the copy commands take from the current node: its text as shown, its value as text
    // (see halvo/json/json_value_text.h) and its path from the root. Value and path are empty
    // (and the commands do nothing) for no current node or one that was not loaded from a
    // document.
    QString selectedValueText() const;
    QString selectedPath(bool* leadsToFirstOfRepeatedName = nullptr) const;
    // The commands of the context menu, each with its key while the view has the focus:
    // Copy (Ctrl+C), Copy value (Ctrl+Shift+C), Copy path (Ctrl+Alt+C), Expand all
    // (Ctrl+Shift+Right) and Collapse all (Ctrl+Shift+Left).
    void copySelectedText();
    void copySelectedValue();
    void copySelectedPath();
    QMenu* contextMenu() const { return FMenu; }

    // Lays panel, a child of the view, over the bottom of its area, just under the viewport:
    // while the panel shows, the viewport's bottom margin is its height, so that the rows (and a
    // row scrolled into sight) end above it. Assistive technology finds it under the view, after
    // the rows in sight. The view does not own it; null for none.
    void setBottomPanel(QWidget* panel);
    QWidget* bottomPanel() const { return FBottomPanel.data(); }

    // The rows to paint marked, until the next call; the view keeps its share of the positions.
    void setRowMarks(halvo::jsonview::TRowMarks marks);

    // What changed since the previous reply, for the nodes loaded now (rows are depth-first
    // positions, the comparison's rows): painted, in each row's tooltip and description, and
    // in the view's description. The next load or node added by hand forgets it.
    void setRowChanges(halvo::jsonview::TRowChanges changes);
    const halvo::jsonview::TRowChanges& rowChanges() const { return FChanges; }
    // The mark of the row at a depth-first position (None without a comparison).
    halvo::json::TJSONRowMark changeMarkAt(std::size_t pos) const;
    // What a row says of its change: "was 589500" for a changed value, "added" for a new one
    // and those new with it; empty for none.
    QString changeTextAt(std::size_t pos) const;
    // The count of the changes ("2 changed, 1 added, 1 removed since the previous reply"), or
    // the note why there are none; empty when nothing was said.
    QString changesSummary() const;
    // Every row that changed or is new (depth-first, ascending), for a filter; empty without a
    // comparison.
    std::vector<std::uint32_t> changedPositions() const;

Q_SIGNALS:
    // The current node changed.
    void selectedChanged();
    // Ctrl+F anywhere in the window while the view is shown, or the menu's "Find...".
    void findRequested();
    // The nodes were replaced (a load, ClearAll): positions taken from the old ones mean nothing.
    void nodesReplaced();
    // The changes were given or forgotten (setRowChanges, a load).
    void rowChangesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class halvo::jsonview::TJSONTreeViewAccessible;
    friend class halvo::jsonview::TJSONTreeRowAccessible;

    // TTreeNodesObserver
    void nodesReset() override;
    void nodesAdded() override;

    void documentDestroyed();
    std::size_t positionOf(halvo::jsonview::TTreeNode node) const;
    halvo::jsonview::TTreeNode nodeAtPosition(std::size_t pos) const;
    // Makes the row current (npos for none) and scrolls it into sight.
    void setCurrentPosition(std::size_t pos);
    void setExpandedAt(std::size_t pos, bool expanded);
    // Left, Right, +, - or * on the current node (isTreeKey in jsontreeview_input.cpp).
    void foldByKey(halvo::jsonview::TTreeNode current, int key);
    // After rows went out of sight: the current row goes up to its nearest ancestor in sight.
    void keepCurrentInSight();
    void rowsChanged();
    // Makes the first row current when the view has the focus and no current row.
    void showCurrentRowWhenFocused();
    void updateScrollBars();
    void scrollToRow(std::size_t row);
    // The rows that fit whole in the viewport (at least one): a page of scrolling.
    int wholeRowsInSight() const;
    // How many units of a row's text are read to paint it (and to tell it to a screen reader).
    std::size_t unitsInSight() const;
    int textLeft(int level) const;
    // The row rectangle (viewport coordinates) of a row, whether in sight or not.
    QRect rowRect(std::size_t row) const;
    // The first row in sight and how many are painted from it on (the last one maybe cut, and
    // none beyond the last row): the rows assistive technology is told of.
    long long firstRowInSight() const;
    int rowsInSightCount() const;
    void notifyAccessibleFocus();
    void notifyAccessibleFocusBack();
    void notifyAccessibleFocusBackOnce();
    void notifyAccessibleReset();
    void notifyAccessibleExpanded(std::size_t pos);
    // A command that folded many rows at once tells what it did, by the current row.
    void notifyAccessibleDone(const QString& what);
    void notifyAccessibleGone();
    void createCommands();
    void updateCommands();
    bool showToolTip(const QPoint& pos, const QPoint& globalPos);
    // Places the bottom panel under the viewport and keeps the viewport's margin its height.
    void placeBottomPanel();
    bool markedAt(std::size_t pos) const;
    // Forgets the changes (they were of other nodes).
    void dropRowChanges();
    // The row of a change, after its text: its bar, and what it was.
    void paintChange(QPainter& painter, const QRect& item, int textRight, std::size_t pos,
                     const QColor& textColour) const;
    // The words after a changed row's text ("(was 589500)"), empty below an added row; and the
    // room they take with the gap before them, in pixels.
    QString changeTag(std::size_t pos) const;
    int changeTagWidth(std::size_t pos) const;

    TTreeNodes FItems;
    // Kept out of line: what the view shows is its own business, not its users'.
    std::unique_ptr<halvo::tree::TTreeRows> FRows;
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
    // Counts the loads, so that what a screen reader holds of an earlier one reads as gone.
    std::uint64_t FNodesGeneration = 0;
    // What the last folding command did, told with the current row until it changes or folds.
    QString FAccessibleNote;
    // Back from a menu, the row is told once the key that closed it has been let go.
    bool FFocusBackPending = false;
    halvo::jsonview::TJSONTreeViewAccessible* FAccessible =
        nullptr; // while Qt keeps one for the view
    QMenu* FMenu = nullptr;
    QAction* FCopyAction = nullptr;
    QAction* FCopyValueAction = nullptr;
    QAction* FCopyPathAction = nullptr;
    QAction* FExpandAllAction = nullptr;
    QAction* FCollapseAllAction = nullptr;
    QAction* FFindAction = nullptr;
    QMenu* FLevelMenu = nullptr;
    QPointer<QWidget> FBottomPanel;
    halvo::jsonview::TRowMarks FMarks;
    halvo::jsonview::TRowChanges FChanges;
};

// The view's interface and the interfaces of its rows in sight. A row interface names its node
// by id and by the load it came from: ids are reused by the next load, so a row of an earlier
// load reports itself invalid rather than another node's text.
#include "jsontreeview_accessible.h"

#include "halvo/jsonview/atspi_events.h"
#include "halvo/jsonview/jsontreeview.h"
#include "halvo/tree/tree_rows.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

using halvo::jsonview::rowTextAsPainted;
using halvo::jsonview::TTreeNode;
using halvo::tree::TTreeRows;
using halvo::tree::TTreeSource;

namespace {

const QString kCopyAction = QStringLiteral("Copy");
const QString kExpandAction = QStringLiteral("Expand");
const QString kCollapseAction = QStringLiteral("Collapse");

// Rows of interfaces kept beyond those in sight before the ones out of sight are dropped: a
// screen reader that walks back a little finds the same objects, one that reads on through a
// long reply does not make the cache grow with it.
constexpr std::size_t kSpareRows = 64;

// How long after the focus comes back from a menu closed without a key the current row is told.
constexpr int kFocusBackWithoutKeyMs = 700;

} // namespace

namespace halvo::jsonview {

class TJSONTreeRowAccessible : public QAccessibleInterface,
                               public QAccessibleActionInterface,
                               public QAccessibleTableCellInterface {
public:
    TJSONTreeRowAccessible(TJSONTreeView* view, std::uint32_t nodeId, std::uint64_t load)
        : FView(view), FNodeId(nodeId), FLoad(load) {}

    std::uint32_t nodeId() const { return FNodeId; }

    bool isValid() const override {
        return FView && FView->FNodesGeneration == FLoad &&
               FNodeId <= FView->FItems.source().Count() && FNodeId != 0;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FView ? FView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return FView ? QAccessible::queryAccessibleInterface(FView.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return QString();
        const TTreeSource& source = FView->FItems.source();
        if (t == QAccessible::Name)
            return rowTextAsPainted(
                FView->FItems.textStart(static_cast<int>(position()), FView->unitsInSight()));
        if (t == QAccessible::Description) {
            // Qt's bridge carries neither a row's level nor its place among its siblings, which
            // a screen reader needs to tell where in the tree the user is.
            const std::uint32_t siblings = source.childCountOf(source.parentOf(FNodeId));
            const QString place = QStringLiteral("level %1, %2 of %3")
                                      .arg(source.levelOf(FNodeId) + 1)
                                      .arg(source.rowOf(FNodeId) + 1)
                                      .arg(siblings);
            // What changed since the previous reply comes first: it is why a user walks the
            // marked rows.
            QString said = FView->changeTextAt(position());
            if (FView->FCurrentId == FNodeId && !FView->FAccessibleNote.isEmpty())
                said = said.isEmpty() ? FView->FAccessibleNote
                                      : FView->FAccessibleNote + QStringLiteral(", ") + said;
            return said.isEmpty() ? place : said + QStringLiteral(", ") + place;
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const long long row = visibleRow();
        if (row < 0)
            return QRect();
        const QRect r = FView->rowRect(static_cast<std::size_t>(row));
        return QRect(FView->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        const bool current = FView->FCurrentId == FNodeId;
        s.selected = current;
        s.focused = current && FView->hasFocus();
        if (FView->FItems.source().childCountOf(FNodeId) > 0) {
            s.expandable = true;
            s.expanded = FView->FRows->showsChildren(position());
            s.collapsed = !s.expanded;
        }
        const long long row = visibleRow();
        if (row < FView->firstRowInSight() ||
            row >= FView->firstRowInSight() + FView->rowsInSightCount()) {
            s.invisible = row < 0;
            s.offscreen = true;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleActionInterface: what the keys do, on this row.
    QStringList actionNames() const override {
        QStringList names;
        if (!isValid())
            return names;
        names << kCopyAction << setFocusAction();
        // Under a filter nothing folds.
        if (FView->FItems.source().childCountOf(FNodeId) > 0 && !FView->FRows->filtered())
            names << (FView->FRows->isExpanded(position()) ? kCollapseAction : kExpandAction);
        return names;
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name == kCopyAction)
            return QStringLiteral("Copies the row's text");
        if (name == kExpandAction)
            return QStringLiteral("Shows the row's children");
        if (name == kCollapseAction)
            return QStringLiteral("Hides the row's children");
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override {
        if (!actionNames().contains(name))
            return;
        const std::size_t pos = position();
        if (name == kExpandAction || name == kCollapseAction) {
            FView->setExpandedAt(pos, name == kExpandAction);
            return;
        }
        // Copy takes the current node's text, as Ctrl+C does; the row acted on becomes current
        // first, as it would under a right click.
        FView->setCurrentPosition(pos);
        if (name == kCopyAction)
            FView->copySelectedText();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == kCopyAction)
            return {QStringLiteral("Ctrl+C")};
        if (name == kExpandAction)
            return {QStringLiteral("Right")};
        if (name == kCollapseAction)
            return {QStringLiteral("Left")};
        return {};
    }

    // QAccessibleTableCellInterface: the tree as one column of its shown rows.
    bool isSelected() const override { return isValid() && FView->FCurrentId == FNodeId; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return isValid() ? 0 : -1; }
    int rowIndex() const override { return static_cast<int>(visibleRow()); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    std::size_t position() const { return FView->FItems.source().depthFirstIndexOf(FNodeId); }
    // The row among all shown rows, or -1 while a collapsed ancestor hides it.
    long long visibleRow() const {
        if (!isValid())
            return -1;
        const std::size_t row = FView->FRows->rowOfPosition(position());
        return row == TTreeRows::kNpos ? -1 : static_cast<long long>(row);
    }

    QPointer<TJSONTreeView> FView;
    std::uint32_t FNodeId;
    std::uint64_t FLoad;
};

class TJSONTreeViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TJSONTreeViewAccessible(TJSONTreeView* view)
        : QAccessibleWidget(view, QAccessible::Tree) {
        view->FAccessible = this;
    }
    ~TJSONTreeViewAccessible() override {
        if (TJSONTreeView* v = view())
            v->FAccessible = nullptr;
        dropRows([](std::uint32_t) { return true; });
    }

    TJSONTreeView* view() const { return static_cast<TJSONTreeView*>(widget()); }
    // The panel at the bottom (the find bar) while it shows, else null.
    QWidget* bottomPanel() const {
        QWidget* panel = view()->bottomPanel();
        return panel && !panel->isHidden() ? panel : nullptr;
    }

    // The interface of the node's row, made once per load.
    QAccessibleInterface* rowOfNode(std::uint32_t nodeId) const {
        if (nodeId == 0)
            return nullptr;
        const auto found = FRowIds.find(nodeId);
        if (found != FRowIds.end()) {
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(found->second))
                return iface;
            FRowIds.erase(found);
        }
        if (FRowIds.size() >= static_cast<std::size_t>(view()->rowsInSightCount()) + kSpareRows)
            dropRowsOutOfSight();
        auto* row = new TJSONTreeRowAccessible(view(), nodeId, view()->FNodesGeneration);
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
        FRowIds.emplace(nodeId, id);
        return row;
    }
    QAccessibleInterface* rowAt(long long row) const {
        const TJSONTreeView* v = view();
        if (row < 0 || row >= v->visibleRowCount())
            return nullptr;
        const std::size_t pos = v->FRows->positionOfRow(static_cast<std::size_t>(row));
        return rowOfNode(v->FItems.source().idAtDepthFirst(pos));
    }
    QAccessibleInterface* currentRow() const { return rowOfNode(view()->FCurrentId); }

    // The node's row is made anew on next asking: a screen reader takes it for another object.
    void forgetRow(std::uint32_t nodeId) {
        dropRows([nodeId](std::uint32_t id) { return id == nodeId; });
    }

    // A reload reuses node ids: the rows of the old nodes must not answer for the new ones.
    void nodesReset() {
        dropRows([](std::uint32_t) { return true; });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The rows in sight, then the bottom panel while it shows: it lies over the view, and a
    // screen reader finds the find bar's controls under the tree they search.
    int childCount() const override { return view()->rowsInSightCount() + (bottomPanel() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        const int rows = view()->rowsInSightCount();
        if (index == rows && bottomPanel())
            return QAccessible::queryAccessibleInterface(bottomPanel());
        if (index < 0 || index >= rows)
            return nullptr;
        return rowAt(view()->firstRowInSight() + index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && bottomPanel() && child->object() == bottomPanel())
            return view()->rowsInSightCount();
        if (!child || child->role() != QAccessible::TreeItem || child->parent() != this)
            return -1;
        const int row = static_cast<const TJSONTreeRowAccessible*>(child)->rowIndex();
        const long long index = row - view()->firstRowInSight();
        return row >= 0 && index >= 0 && index < view()->rowsInSightCount()
                   ? static_cast<int>(index)
                   : -1;
    }
    QAccessibleInterface* focusChild() const override {
        QWidget* focus = QApplication::focusWidget();
        if (bottomPanel() && focus && bottomPanel()->isAncestorOf(focus))
            return QAccessible::queryAccessibleInterface(focus);
        return currentRow();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (bottomPanel() &&
            bottomPanel()->rect().contains(bottomPanel()->mapFromGlobal(QPoint(x, y))))
            return QAccessible::queryAccessibleInterface(bottomPanel());
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!view()->viewport()->rect().contains(at))
            return nullptr;
        const TTreeNode node = view()->nodeAt(at);
        return node ? rowOfNode(node.id()) : nullptr;
    }

    // QAccessibleTableInterface: one column, a row per shown node, the current one selected.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? rowAt(row) : nullptr;
    }
    int selectedCellCount() const override { return view()->FCurrentId != 0 ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QAccessibleInterface* current = currentRow();
        return current ? QList<QAccessibleInterface*>{current} : QList<QAccessibleInterface*>{};
    }
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return view()->visibleRowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        const TTreeNode current = view()->selected();
        return current ? QList<int>{view()->rowOf(current)} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        const TTreeNode current = view()->selected();
        return current && view()->rowOf(current) == row;
    }
    bool selectRow(int row) override {
        if (row < 0 || row >= view()->visibleRowCount())
            return false;
        view()->setCurrentPosition(view()->FRows->positionOfRow(static_cast<std::size_t>(row)));
        return true;
    }
    bool selectColumn(int) override { return false; }
    // There is always a current row once one was chosen, as with the keys.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset)
            nodesReset();
    }

private:
    template <typename Drop> void dropRows(Drop drop) const {
        for (auto it = FRowIds.begin(); it != FRowIds.end();) {
            if (!drop(it->first)) {
                ++it;
                continue;
            }
            // Qt's cache may be going itself (at exit) and have deleted the row already.
            if (QAccessible::accessibleInterface(it->second))
                QAccessible::deleteAccessibleInterface(it->second);
            it = FRowIds.erase(it);
        }
    }
    void dropRowsOutOfSight() const {
        const TJSONTreeView* v = view();
        const long long first = v->firstRowInSight();
        const long long last = first + v->rowsInSightCount();
        dropRows([&](std::uint32_t nodeId) {
            if (nodeId == v->FCurrentId)
                return false;
            const auto* row = static_cast<TJSONTreeRowAccessible*>(
                QAccessible::accessibleInterface(FRowIds.at(nodeId)));
            const long long index = row ? row->rowIndex() : -1;
            return index < first || index >= last;
        });
    }

    mutable std::unordered_map<std::uint32_t, QAccessible::Id> FRowIds;
};

} // namespace halvo::jsonview

using halvo::jsonview::TJSONTreeViewAccessible;

namespace {

QAccessibleInterface* treeViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TJSONTreeView::staticMetaObject.className()))
        if (auto* view = qobject_cast<TJSONTreeView*>(object))
            return new TJSONTreeViewAccessible(view);
    return nullptr;
}

} // namespace

void installTreeViewAccessibleFactory() {
    static const bool kInstalled = [] {
        QAccessible::installFactory(treeViewFactory);
        return true;
    }();
    (void)kInstalled;
}

QAccessibleInterface* currentRowAccessible(TJSONTreeView* view) {
    auto* iface =
        dynamic_cast<TJSONTreeViewAccessible*>(QAccessible::queryAccessibleInterface(view));
    return iface ? iface->currentRow() : nullptr;
}

void TJSONTreeView::notifyAccessibleReset() {
    FAccessibleNote.clear();
    if (FAccessible)
        FAccessible->nodesReset();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}

void TJSONTreeView::notifyAccessibleExpanded(std::size_t pos) {
    // Only an interface already asked for has a listener to tell.
    if (!FAccessible || !QAccessible::isActive())
        return;
    QAccessibleInterface* row = FAccessible->rowOfNode(FItems.source().idAtDepthFirst(pos));
    if (!row)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(row, changed);
    QAccessible::updateAccessibility(&event);
    halvo::jsonview::sendExpandedChanged(row, FRows->showsChildren(pos));
}

void TJSONTreeView::notifyAccessibleDone(const QString& what) {
    FAccessibleNote = what;
    if (!QAccessible::isActive() || !hasFocus())
        return;
    // The current row's description now starts with what was done; the row is where the
    // screen reader is, and a change there is spoken.
    if (QAccessibleInterface* row = currentRowAccessible(this)) {
        QAccessibleEvent event(row, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
        halvo::jsonview::sendDescriptionChanged(row, row->text(QAccessible::Description));
    }
}

void TJSONTreeView::notifyAccessibleGone() {
    // Qt would delete the interface only once the view is half gone; its rows read the view.
    if (FAccessible)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(FAccessible));
}

void TJSONTreeView::notifyAccessibleFocusBack() {
    // Back from a menu or another window, Qt announces nothing, and a screen reader still on
    // the row it left says nothing of the same row told again; told of a new object for the row,
    // it speaks it, and the user hears where the keys act again. (The view announced first would
    // not do: Orca drops a focus event that another object's follows.) Not at once: Orca, left
    // on the window while the menu showed, takes the focused object it finds there as its own,
    // in silence, when it handles the key that closed the menu, which it may do after the menu
    // has closed. It has handled the key once the view is given its release (the bridge hands a
    // key on only when the screen reader has answered), so the row is told then; a menu closed
    // by the pointer gives no release, and the row is told a moment later.
    FFocusBackPending = true;
    QTimer::singleShot(kFocusBackWithoutKeyMs, this, &TJSONTreeView::notifyAccessibleFocusBackOnce);
}

void TJSONTreeView::notifyAccessibleFocusBackOnce() {
    if (!FFocusBackPending)
        return;
    FFocusBackPending = false;
    if (FAccessible && QAccessible::isActive())
        FAccessible->forgetRow(FCurrentId);
    notifyAccessibleFocus();
}

void TJSONTreeView::notifyAccessibleFocus() {
    // Asking for interfaces while no screen reader listens would only fill Qt's cache.
    if (!QAccessible::isActive() || !hasFocus())
        return;
    if (QAccessibleInterface* row = currentRowAccessible(this)) {
        QAccessibleEvent event(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

// The view's interface and its current-row child. The row interface has no object of its own;
// the view's interface registers it with Qt's cache once and removes it when it goes itself.
#include "jsontreeview_accessible.h"

#include "halvo/jsonview/jsontreeview.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

using halvo::jsonview::TTreeNode;

namespace {

class CurrentRow : public QAccessibleInterface {
public:
    explicit CurrentRow(TJSONTreeView* view) : FView(view) {}

    bool isValid() const override { return FView && FView->selected(); }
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
        if (!isValid() || t != QAccessible::Name)
            return QString();
        return FView->selected().text();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return QRect();
        const QRect r = FView->visualRect(FView->selected());
        return QRect(FView->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const TTreeNode node = FView->selected();
        s.focusable = true;
        s.selectable = true;
        s.selected = true;
        s.active = true;
        s.focused = FView->hasFocus();
        if (node.Count() > 0) {
            s.expandable = true;
            s.expanded = FView->isExpanded(node);
            s.collapsed = !s.expanded;
        }
        return s;
    }

private:
    QPointer<TJSONTreeView> FView;
};

} // namespace

class TJSONTreeViewAccessible : public QAccessibleWidget {
public:
    explicit TJSONTreeViewAccessible(TJSONTreeView* view)
        : QAccessibleWidget(view, QAccessible::Tree) {}
    ~TJSONTreeViewAccessible() override {
        // Qt's cache may be going itself (at exit) and have deleted the row already.
        if (FRowId != 0 && QAccessible::accessibleInterface(FRowId))
            QAccessible::deleteAccessibleInterface(FRowId);
    }

    TJSONTreeView* view() const { return static_cast<TJSONTreeView*>(widget()); }

    QAccessibleInterface* row() const {
        if (!view()->selected())
            return nullptr;
        if (FRowId == 0)
            FRowId = QAccessible::registerAccessibleInterface(new CurrentRow(view()));
        return QAccessible::accessibleInterface(FRowId);
    }

    int childCount() const override { return view()->selected() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? row() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child == row() ? 0 : -1;
    }
    QAccessibleInterface* focusChild() const override { return row(); }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* current = row();
        return current && current->rect().contains(x, y) ? current : nullptr;
    }

private:
    mutable QAccessible::Id FRowId = 0;
};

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
    return iface ? iface->row() : nullptr;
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

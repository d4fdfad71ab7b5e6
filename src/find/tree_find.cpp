// The find bar attached to its tree view: made on the first request, placed by the view as its
// bottom panel, and in the window's focus chain right after the view.
#include "halvo/find/tree_find.h"

#include "halvo/jsonview/jsontreeview.h"
#include "json_find_bar.h"

#include <QObject>
#include <QWidget>

namespace halvo::find {

TJsonFindBar* findBarOf(const TJSONTreeView& tree) {
    return qobject_cast<TJsonFindBar*>(tree.bottomPanel());
}

TJsonFindBar& openFindBar(TJSONTreeView& tree) {
    TJsonFindBar* bar = findBarOf(tree);
    if (!bar) {
        // The window's focus chain gets the bar's controls right after the view, not at its end
        // where a control made later would land.
        QWidget* after = &tree;
        bar = new TJsonFindBar(tree);
        tree.setBottomPanel(bar);
        for (QWidget* w : bar->tabChain()) {
            QWidget::setTabOrder(after, w);
            after = w;
        }
    }
    bar->open();
    return *bar;
}

void attachFindBar(TJSONTreeView& tree) {
    QObject::connect(&tree, &TJSONTreeView::findRequested, &tree, [&tree] { openFindBar(tree); });
}

} // namespace halvo::find

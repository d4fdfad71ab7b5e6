// Accessibility of TJSONTreeView for screen readers. The view has no object per row, and a reply
// may bring millions of rows, so the tree offers as children only the rows in sight: asking for
// the children costs the same whatever the size of the reply. The current row is kept in sight,
// so it is always one of them; each move of the current row while the view has the focus is
// announced as a focus event on its child.
//
// Row interfaces have no QObject of their own: the tree's interface registers them with Qt's
// cache by node and removes them when a reload reuses the node ids, when they have long left the
// sight, or when it goes itself.
#pragma once

#include <QAccessible>
#include <QString>

class TJSONTreeView;

// Makes Qt ask for the view's interface; safe to call any number of times.
void installTreeViewAccessibleFactory();

// The current row of View as an accessible interface, or nullptr when there is none.
QAccessibleInterface* currentRowAccessible(TJSONTreeView* view);

namespace halvo::jsonview {

// A node's text as a row shows it: one line, line breaks and tabs turned into spaces.
QString rowTextAsPainted(QString text);

} // namespace halvo::jsonview

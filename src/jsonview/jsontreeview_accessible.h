// Accessibility of TJSONTreeView for screen readers. The view has no object per row, so it
// offers one child: the current row, whose name is the current node's text. That child is
// the view's focus child, and each move of the current row while the view has the focus is
// announced as a focus event on it.
#pragma once

#include <QAccessible>

class TJSONTreeView;

// Makes Qt ask for the view's interface; safe to call any number of times.
void installTreeViewAccessibleFactory();

// The current row of View as an accessible interface, or nullptr when there is none.
QAccessibleInterface* currentRowAccessible(TJSONTreeView* view);

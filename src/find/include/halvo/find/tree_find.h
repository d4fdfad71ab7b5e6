// Find in a tree view: a bar under its rows, made on first use, opened by Ctrl+F anywhere in the
// window while the view is shown and by the view's menu ("Find..."), the field focused. What is
// typed is found as it is typed, off the GUI thread; the matches in sight are marked, and "Only
// matches" shows just them and their ancestors.
//
// Error contract: nothing here throws but std::bad_alloc.
#pragma once

class TJSONTreeView;

namespace halvo::find {

// Gives tree its find bar: once per view, where the view is made. The bar is a child of tree
// and lives as long as it.
void attachFindBar(TJSONTreeView& tree);

} // namespace halvo::find

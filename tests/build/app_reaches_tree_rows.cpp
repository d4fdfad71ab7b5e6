// The tree view's row bookkeeping stays beside its sources: the window links the view, but its
// private headers are out of reach.
#include "tree_rows.h"

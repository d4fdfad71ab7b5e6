// Nor does the view export the row bookkeeping it links, under the tree library's own path.
#include "halvo/tree/tree_rows.h"

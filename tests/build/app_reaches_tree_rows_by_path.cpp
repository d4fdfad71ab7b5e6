// Nor does the view's include root export the row bookkeeping under the library's own path.
#include "halvo/jsonview/tree_rows.h"

// The tree view offers find a panel, marks and a row filter, and knows nothing of find itself:
// naming find's public header must not compile with the view's own include path.
#include "halvo/find/tree_find.h"

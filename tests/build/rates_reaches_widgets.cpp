// The rates reader hands out rows and knows no widget: naming the grid's header must not
// compile.
#include "halvo/widgets/adv_column_grid.h"

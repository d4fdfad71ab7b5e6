// Nor the bar's own header, which only find and its tests see.
#include "json_find_bar.h"

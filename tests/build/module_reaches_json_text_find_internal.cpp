// The text find's folding and tuning are its own and its tests'; a caller finds through
// halvo/json/json_text_find.h.
#include "json_text_find_internal.h"

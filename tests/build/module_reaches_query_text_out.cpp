// The query's parts are its own and its tests'; a caller queries through
// halvo/json/json_query.h.
#include "query/query_text_out.h"

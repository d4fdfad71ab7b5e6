// Only the JSON model opens its own records; every other module reads it through its public
// headers (halvo/json/...).
#include "json_access.h"

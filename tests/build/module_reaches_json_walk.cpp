// Only the JSON model walks its own records; every other module reads it through its public
// headers (halvo/json/...), so that the records can change without them.
#include "json_walk.h"

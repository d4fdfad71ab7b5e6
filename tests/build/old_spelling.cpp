// Headers are named from their library's include root; the source tree is not an include root.
#include "jsonview/json_value.h"

// The program's generated settings belong to the app alone.
#include "build_config.h"

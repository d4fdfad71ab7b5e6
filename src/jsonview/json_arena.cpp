#include "json_arena.h"

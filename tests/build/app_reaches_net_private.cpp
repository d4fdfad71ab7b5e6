// The window links the client, but only its public headers are in reach.
#include "reply_body.h"

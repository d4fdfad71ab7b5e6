// The JSON model links no client: naming the client's header must not compile.
#include "halvo/net/web_client.h"

// Nor is the client's reply reader, and Beast with it, under the client's own path.
#include "halvo/net/reply_reader.h"

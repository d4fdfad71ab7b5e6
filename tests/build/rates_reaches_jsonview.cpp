// The rates reader reads the model and knows no document: naming the document's header must
// not compile.
#include "halvo/jsonview/jsondoc.h"

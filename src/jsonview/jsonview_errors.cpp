#include "halvo/jsonview/jsonview_errors.h"
EUnknownJsonValueDescendant::EUnknownJsonValueDescendant()
    : EJSONDocument("Unknown TJSONValue descendant") {}

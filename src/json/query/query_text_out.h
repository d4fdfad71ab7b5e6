// The query's text forms beside those of halvo/json/json_query.h: a whole value as compact JSON
// text in one string, which the tests compare results by (a caller writes large values in
// pieces, with writeJsonText). Throws std::bad_alloc only. Private to halvo_json_query.
#pragma once

#include "halvo/json/json_value.h"

#include <string>

namespace halvo::json {

// Value as compact JSON text in UTF-8, appended to out (as writeJsonText writes it).
void appendJsonText(std::string& out, const TJSONValue& value);

} // namespace halvo::json

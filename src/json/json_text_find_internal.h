// The parts of the text find (halvo/json/json_text_find.h) that its tests reach: the folded form
// it compares and the bound that picks how orderOfValues finds its values. Private to
// halvo_json_query. Error contract as the public header's.
#pragma once

#include "halvo/json/json_text_find.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::json {

// The folded form a find compares: full Unicode case folding, then the yeh, kaf and digit
// forms of the public header made one.
std::u16string foldForFind(std::u16string_view text);

} // namespace halvo::json

namespace halvo::json::detail {

// orderOfValues with the largest address map it may make before it takes a table instead.
std::vector<std::uint32_t> orderOfValues(const TJSONValue& root,
                                         const std::vector<const TJSONValue*>& values,
                                         const std::atomic<bool>* stop, std::size_t mostMapBytes);

} // namespace halvo::json::detail

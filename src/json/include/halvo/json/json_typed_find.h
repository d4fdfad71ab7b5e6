// What a find bar does with what is typed: a JSONPath query (RFC 9535) when it starts with '$',
// its nodes as the matches and a query that does not compile as the error ("at 9: expected
// ']'"); otherwise text found by findText (json_text_find.h). Either way the matches are
// positions in document order (the rows of the fully expanded tree), ascending, once each.
//
// Error contract: may throw std::bad_alloc; a query that fails (its time limit included) comes
// back as the error text.
#pragma once

#include "halvo/json/json_value.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::json {

// A query gives up after this, so that one left running in a window nobody watches does not
// keep a core busy.
inline constexpr std::chrono::seconds kTypedFindQueryTimeLimit{30};

struct TTypedFindResult {
    std::vector<std::uint32_t> matches;
    // Empty when the find ran; otherwise why it did not, in UTF-8.
    std::string error;
};

// Finds text in root, checking stop now and then; a find stopped comes back with whatever it
// found so far and no error, for its caller to drop.
void findTyped(const TJSONValue& root, std::u16string_view text, const std::atomic<bool>& stop,
               TTypedFindResult& result);

} // namespace halvo::json

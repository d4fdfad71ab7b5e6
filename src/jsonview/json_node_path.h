// The value a tree node shows and the path that leads to it from the root, for the copy
// commands. Plain C++, no Qt; the texts themselves are the model's (halvo/json/json_value_text.h).
//
// A member whose name also stands earlier in its object (JSON allows repeated names) is reached
// by its path only as the first of them; the path tells so.
//
// Error contract: nothing here throws except std::bad_alloc when the path does not fit in memory.
#pragma once

#include "halvo/json/json_value.h"
#include "halvo/tree/tree_source.h"

#include <cstdint>
#include <optional>
#include <string>

namespace halvo::jsonview {

// The value a node shows, or nullptr for a node not built from a value.
const TJSONValue* jsonValueOfNode(const halvo::tree::TTreeSource& source, std::uint32_t id);

struct TJsonNodePath {
    std::u16string text;
    // Some member on the way has a name that an earlier member of its object has too: the path
    // leads to the first of them.
    bool leadsToFirstOfRepeatedName = false;
};

// The path of a node built from a value, or nothing for a node that was not.
std::optional<TJsonNodePath> jsonPathOfNode(const halvo::tree::TTreeSource& source,
                                            std::uint32_t id);

} // namespace halvo::jsonview

// A JSON value from the text of a test, for tests that read the model rather than its parse.
#pragma once

#include "halvo/json/json_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace halvo::test {

// Fails the test where text does not parse, so that a typo in a fixture is reported as such
// rather than as a null model further on.
inline std::unique_ptr<TJSONValue> parse(std::string_view text,
                                         const halvo::json::TJSONParseOptions& options = {}) {
    auto value = TJSONObject::ParseJSONValue(text, options);
    EXPECT_NE(value, nullptr) << text.substr(0, 80);
    return value;
}

} // namespace halvo::test

// The body of a call's result as the text it encodes.
#pragma once

#include "halvo/net/web_client.h"
#include "halvo/text/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace halvo::test {

// The client hands over well-formed UTF-8 only, so every body read here is checked for it.
inline std::u16string bodyText(const halvo::net::WebApiResult& result) {
    EXPECT_TRUE(halvo::text::isWellFormedUtf8(result.body));
    return halvo::text::utf8ToUtf16(result.body);
}

} // namespace halvo::test

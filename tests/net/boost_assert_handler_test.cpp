// The handler lets through exactly one known-wrong assertion of Boost.Beast 1.81; every other
// failed Boost assertion still ends the program.
#include "halvo/net/boost_assert_handler.h"

#include <boost/assert.hpp>
#include <boost/version.hpp>

#include <gtest/gtest.h>

namespace halvo::net {
namespace {

constexpr const char* kParser = "/usr/include/boost/beast/http/impl/basic_parser.ipp";

TEST(BoostAssertHandler, KnowsOnlyTheFinalChunkAssertionOfBeast181) {
    struct Case {
        const char* name;
        const char* expr;
        const char* file;
        long line;
        bool known;
    };
    const Case cases[] = {
        {"theOne", "n >= 5", kParser, 702, BOOST_VERSION == 108100},
        {"relativePath", "n >= 5", "boost/beast/http/impl/basic_parser.ipp", 702,
         BOOST_VERSION == 108100},
        {"otherLine", "n >= 5", kParser, 703, false},
        {"otherExpression", "n >= 3", kParser, 702, false},
        {"otherFile", "n >= 5", "/usr/include/boost/beast/http/impl/serializer.ipp", 702, false},
        {"fileNameOnlyEndsAlike", "n >= 5", "/x/myboost/beast/http/impl/basic_parser.ipp", 702,
         false},
        {"noFile", "n >= 5", nullptr, 702, false},
        {"noExpression", nullptr, kParser, 702, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isKnownBoostAssertionFault(c.expr, c.file, c.line), c.known);
    }
}

TEST(BoostAssertHandlerDeathTest, AnyOtherAssertionAborts) {
    EXPECT_DEATH(boost::assertion_failed("n >= 3", "f()", kParser, 702),
                 "basic_parser.ipp:702: f\\(\\): Assertion `n >= 3' failed.");
    EXPECT_DEATH(boost::assertion_failed_msg("ok", "the message", "g()", "a.cpp", 1),
                 "a.cpp:1: g\\(\\): Assertion `ok' failed. the message");
#ifndef NDEBUG
    // The macro itself reaches the handler in the builds that check assertions.
    volatile int two = 2;
    EXPECT_DEATH(BOOST_ASSERT(two == 3), "Assertion `two == 3' failed.");
#endif
}

TEST(BoostAssertHandler, TheKnownAssertionReturns) {
    if (BOOST_VERSION != 108100)
        GTEST_SKIP() << "only Boost 1.81 has the assertion";
    boost::assertion_failed("n >= 5", "parse_chunk_header", kParser, 702); // returns
    SUCCEED();
}

} // namespace
} // namespace halvo::net

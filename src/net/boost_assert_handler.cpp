// What a failed BOOST_ASSERT does in the builds that check them (every build without NDEBUG;
// see BOOST_ENABLE_ASSERT_DEBUG_HANDLER in cmake/HalvoBuildFlags.cmake): what assert() does,
// print and abort, except for one assertion of Boost.Beast 1.81 that is known to be wrong.
//
// basic_parser<>::parse_chunk_header asserts that at least five bytes are in hand when it comes
// back to a final chunk ("0\r\n") whose trailer is still missing. A server that sends the end
// of a chunked body a byte at a time brings it back with four ("0\r\n\r"), and the code after
// the assertion answers need_more, as it should: Boost.Beast's pull request 2861 (merged May
// 2024, "fix asserts, it's possible that we reach code only with 3 symbols") relaxed the
// assertion. Debian 12's Boost 1.81 predates it, so exactly that assertion, named by file, line
// and expression, is let through here; a Boost that has the fix never comes here for it.
#include "halvo/net/boost_assert_handler.h"

#include <boost/version.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace halvo::net {

bool isKnownBoostAssertionFault(const char* expr, const char* file, long line) noexcept {
#if BOOST_VERSION == 108100
    constexpr std::string_view kParserFile = "boost/beast/http/impl/basic_parser.ipp";
    const std::string_view path = file != nullptr ? file : "";
    const bool inParser =
        path.ends_with(kParserFile) &&
        (path.size() == kParserFile.size() || path[path.size() - kParserFile.size() - 1] == '/');
    return inParser && line == 702 && expr != nullptr && std::strcmp(expr, "n >= 5") == 0;
#else
    (void)expr;
    (void)file;
    (void)line;
    return false;
#endif
}

} // namespace halvo::net

namespace boost {

// NOLINTNEXTLINE(readability-identifier-naming): the name Boost calls
void assertion_failed_msg(const char* expr, const char* msg, const char* function, const char* file,
                          long line) {
    if (halvo::net::isKnownBoostAssertionFault(expr, file, line))
        return;
    std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed.%s%s\n", file, line, function, expr,
                 msg != nullptr ? " " : "", msg != nullptr ? msg : "");
    std::fflush(stderr);
    std::abort();
}

// NOLINTNEXTLINE(readability-identifier-naming): the name Boost calls
void assertion_failed(const char* expr, const char* function, const char* file, long line) {
    assertion_failed_msg(expr, nullptr, function, file, line);
}

} // namespace boost

// The handler of failed Boost assertions for the builds that check them: it aborts as assert()
// does, except for the one known-wrong assertion of Boost.Beast 1.81 that it lets through
// (boost_assert_handler.cpp says which and why). Never throws.
#pragma once

namespace halvo::net {

// Whether a failed assertion is that known fault, named by expression, file and line, for the
// Boost version this program is built with.
bool isKnownBoostAssertionFault(const char* expr, const char* file, long line) noexcept;

} // namespace halvo::net

// The handler itself, as boost/assert.hpp declares it where assertions are checked; declared
// here too so that it can be called (and tested) in every build.
namespace boost {
// NOLINTBEGIN(readability-identifier-naming): the names Boost calls
void assertion_failed(const char* expr, const char* function, const char* file, long line);
void assertion_failed_msg(const char* expr, const char* msg, const char* function, const char* file,
                          long line);
// NOLINTEND(readability-identifier-naming)
} // namespace boost

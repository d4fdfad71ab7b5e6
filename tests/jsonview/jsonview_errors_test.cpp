/*
 * Throws the exception for an unknown descendant and catches it through its base, which checks
 * both its message and its place in the hierarchy.
 */
#include "halvo/jsonview/jsonview_errors.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(JsonViewErrors, UnknownDescendantCarriesItsMessageAndBase) {
    static_assert(std::is_base_of_v<std::runtime_error, EJSONDocument>);
    try {
        throw EUnknownJsonValueDescendant();
    } catch (const EJSONDocument& e) {
        EXPECT_STREQ(e.what(), "Unknown TJSONValue descendant");
        return;
    }
    FAIL() << "not caught as EJSONDocument";
}

} // namespace

#include "halvo/text/text_utils.h"

#include <gtest/gtest.h>

namespace halvo::text {
namespace {

TEST(TrimControlsTest, RemovesCodePointsUpToSpaceAtBothEndsOnly) {
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"blanksOnly", QStringLiteral(" \t\r\n "), QString()},
        {"twoBlanksAround", QStringLiteral("  abc  "), QStringLiteral("abc")},
        {"controlsAround", QString::fromUtf16(u"\u0001\u001fabc\u0000"), QStringLiteral("abc")},
        {"insideKept", QStringLiteral(" a b\tc "), QStringLiteral("a b\tc")},
        {"noBreakSpaceKept", QString::fromUtf16(u"\u00a0abc\u00a0"),
         QString::fromUtf16(u"\u00a0abc\u00a0")},
        {"delKept", QString::fromUtf16(u"\u007fabc"), QString::fromUtf16(u"\u007fabc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimControls(c.input), c.expected);
    }
}

} // namespace
} // namespace halvo::text

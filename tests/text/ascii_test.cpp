#include "halvo/text/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace halvo::text {
namespace {

struct LowerCase {
    const char* name;
    char16_t unit;
    char16_t expected;
};

TEST(AsciiLower, OnlyTheLettersAToZChange) {
    const LowerCase cases[] = {
        {"A", u'A', u'a'},
        {"Z", u'Z', u'z'},
        {"BeforeA", u'@', u'@'},
        {"AfterZ", u'[', u'['},
        {"LowerA", u'a', u'a'},
        {"Digit", u'7', u'7'},
        {"LatinCapitalAWithGrave", u'\u00C0', u'\u00C0'},
        {"FullwidthCapitalA", u'\uFF21', u'\uFF21'},
        {"KelvinSign", u'\u212A', u'\u212A'},
        {"LoneSurrogate", u'\xD841', u'\xD841'},
    };
    for (const LowerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asciiLower(c.unit), c.expected);
        if (c.unit < 0x80) {
            EXPECT_EQ(asciiLower(static_cast<char>(c.unit)), static_cast<char>(c.expected));
        }
    }
    // A byte above 0x7F (a char below zero) stays.
    EXPECT_EQ(asciiLower('\xC0'), '\xC0');
}

TEST(AsciiLower, LowerAsciiAndTrimWhitespaceOfProtocolText) {
    EXPECT_EQ(lowerAscii("Content-TYPE\xC3\x89"), "content-type\xC3\x89");
    EXPECT_EQ(trimWhitespace(" \tutf-8\t "), "utf-8");
    // Only space and tab are HTTP's optional white space.
    EXPECT_EQ(trimWhitespace("\r\nv\n"), "\r\nv\n");
}

TEST(AsciiLower, EqualsIgnoringAsciiCaseFoldsOnlyAToZ) {
    struct Case {
        const char* name;
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"same", "Retry-After", "Retry-After", true},
        {"other case", "X-RateLimit-Limit", "x-ratelimit-LIMIT", true},
        {"empty", "", "", true},
        {"other length", "Host", "Hosts", false},
        {"other letter", "Host", "Hast", false},
        {"not a letter: '@' and '`' are no case of each other", "@", "`", false},
        {"non-ASCII keeps its case", "\xC3\x89", "\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal);
    }
}

} // namespace
} // namespace halvo::text

#include "jsonview/json_utf8.h"

#include <gtest/gtest.h>

namespace {

struct EncodeCase {
    const char* name;
    std::u16string text;
    std::string bytes;
};

const EncodeCase kEncode[] = {
    {"Ascii", u"{\"a\":1}", "{\"a\":1}"},
    {"Persian", u"\u0633\u0644\u0627\u0645", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
    {"ThreeBytes", u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF"},
    {"SurrogatePair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"LoneHighSurrogate", std::u16string{0xD83D, u'a'}, "\xEF\xBF\xBD" "a"},
    {"LoneLowSurrogate", std::u16string{0xDE00}, "\xEF\xBF\xBD"},
    {"HighSurrogateAtEnd", std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},
    {"ReversedPair", std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"Nul", std::u16string(1, u'\0'), std::string(1, '\0')},
};

TEST(JsonUtf8, EncodesWithReplacementForLoneSurrogates) {
    for (const EncodeCase& c : kEncode) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonview_detail::EncodeUtf8(c.text), c.bytes);
    }
}

} // namespace

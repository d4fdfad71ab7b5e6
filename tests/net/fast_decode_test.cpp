#include "fast_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace halvo::net {
namespace {

struct RunCase {
    const char* name;
    std::string_view bytes;
    std::size_t until;
    std::u16string_view text; // what the run writes
    std::size_t bytesRead;
    bool stoppedAtIllFormed;
};

// Runs the decoder in a block of exactly the room its contract asks for, so that ASan sees any
// write beyond it.
Utf8Run decode(std::string_view bytes, std::size_t until, std::u16string& text) {
    const std::size_t room = std::min(bytes.size(), until + 3);
    const auto block = std::make_unique<char16_t[]>(room);
    const Utf8Run run = decodeUtf8Run(bytes, until, block.get());
    text.assign(block.get(), run.unitsWritten);
    return run;
}

TEST(DecodeUtf8Run, DecodesWellFormedSequencesAndStopsAtTheFirstOtherOne) {
    constexpr std::size_t kAll = 1000;
    const RunCase cases[] = {
        {"one of each length", "a\xD8\xB3\xE2\x82\xAC\xF0\x9F\x98\x80", kAll,
         u"a\u0633\u20AC\U0001F600", 10, false},
        {"the ends of each range",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"
         "\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         kAll, u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF", 25, false},
        {"a long ASCII run around a two-byte sequence",
         "0123456789abcdef0123\xD9\xB1"
         "456789abcdef0123456789",
         kAll, u"0123456789abcdef0123\u0671456789abcdef0123456789", 44, false},
        {"a byte order mark is text", "\xEF\xBB\xBFx", kAll, u"\uFEFFx", 4, false},
        {"overlong two-byte form", "ab\xC0\xAF", kAll, u"ab", 2, true},
        {"overlong three-byte form", "\xE0\x9F\xBF", kAll, u"", 0, true},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", kAll, u"", 0, true},
        {"encoded surrogate", "a\xED\xA0\x80", kAll, u"a", 1, true},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kAll, u"", 0, true},
        {"lead byte that never leads", "\xF5\x80\x80\x80", kAll, u"", 0, true},
        {"lone trail byte", "a\x80", kAll, u"a", 1, true},
        {"missing trail byte",
         "\xE2\x82"
         "A",
         kAll, u"", 0, true},
        {"cut off by the end", "x\xF0\x9F\x98", kAll, u"x", 1, true},
        {"until stops before a sequence", "abcdef", 3, u"abc", 3, false},
        {"a sequence that starts before until is read whole", "ab\xF0\x9F\x98\x80z", 3,
         u"ab\U0001F600", 6, false},
        {"ill-formed before until",
         "ab\xFF"
         "cd",
         4, u"ab", 2, true},
        {"ill-formed after a long ASCII run", "0123456789abcdef0123456789\xC0", kAll,
         u"0123456789abcdef0123456789", 26, true},
        {"until in the middle of a long ASCII run", "0123456789abcdef0123456789abcdef", 20,
         u"0123456789abcdef0123", 20, false},
        {"empty", "", kAll, u"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        const Utf8Run run = decode(c.bytes, c.until, text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(run.bytesRead, c.bytesRead);
        EXPECT_EQ(run.stoppedAtIllFormed, c.stoppedAtIllFormed);
    }
}

TEST(WidenLatin1, MakesEachByteTheUnitOfTheSameValue) {
    std::string bytes;
    std::u16string expected;
    for (int i = 0; i < 2 * 256 + 7; ++i) { // more than a whole number of 16-byte blocks
        bytes += static_cast<char>(i & 0xFF);
        expected += static_cast<char16_t>(i & 0xFF);
    }
    std::u16string text(bytes.size(), u'\0');
    widenLatin1(bytes, text.data());
    EXPECT_EQ(text, expected);
}

} // namespace
} // namespace halvo::net

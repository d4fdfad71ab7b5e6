#include "reply_find.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace halvo::widgets {
namespace {

using namespace std::string_literals;

TEST(ReplyFind, CountsAndVisitsEveryPlaceInOrder) {
    const struct {
        const char* name;
        std::string text;
        std::string query;
        std::vector<std::size_t> bytes; // every place, in order
    } cases[] = {
        {"letters in either case", "Usd usd uSD us", "usd", {0, 4, 8}},
        {"overlapping", "aaaa", "aa", {0, 1, 2}},
        {"a non-letter inside", "p:1 P:2 p:1", "p:1", {0, 8}},
        {"at the very end", "x\"rate\"", "\"rate\"", {1}},
        {"non-ASCII exactly", "\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89", "\xC3\xA9t", {0}},
        {"longer than the text", "ab", "abc", {}},
        {"empty query", "abc", "", {}},
        {"across NUL and CR LF", "a\0b\r\na\0b"s, "a\0b"s, {0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyFind find;
        find.setText(std::make_shared<const std::string>(c.text));
        find.setQuery(c.query);
        ASSERT_EQ(find.count(), c.bytes.size());
        EXPECT_EQ(find.ordinal(), 0u);
        for (std::size_t round = 0; round < 2; ++round)
            for (std::size_t i = 0; i < c.bytes.size(); ++i) {
                ASSERT_TRUE(find.next());
                EXPECT_EQ(find.ordinal(), i + 1);
                EXPECT_EQ(find.byteOffset(), c.bytes[i]);
            }
        // From the last place back to the first, and round to the last again.
        const std::size_t n = c.bytes.size();
        for (std::size_t k = 1; k <= n; ++k) {
            const std::size_t i = (n - 1 - k + n) % n;
            ASSERT_TRUE(find.previous());
            EXPECT_EQ(find.ordinal(), i + 1);
            EXPECT_EQ(find.byteOffset(), c.bytes[i]);
        }
        EXPECT_EQ(find.next(), !c.bytes.empty());
    }
}

// The memo's units: CR LF one, a character above U+FFFF two, each maximal ill-formed
// subpart one.
TEST(ReplyFind, UnitsAreTheMemosReading) {
    const struct {
        const char* name;
        std::string text;
        std::size_t units;
    } cases[] = {
        {"ASCII", "abc", 3},
        {"CR LF, CR and LF", "a\r\nb\rc\n", 6},
        {"two and three bytes", "\xC3\xA9\xE2\x80\xAE", 2},
        {"four bytes", "\xF0\x9F\x98\x80", 2},
        // FF; E2 80 (cut short); x; ED (A0 cannot follow it); A0; 80.
        {"ill-formed", "\xFF\xE2\x80x\xED\xA0\x80", 6},
        // Long runs are counted eight bytes at a time: a CR LF or a wide character on either
        // side of a word's edge must count as it does byte by byte.
        {"long ASCII", std::string(67, 'a'), 67},
        {"CR LF across a word's edge", "abcdefg\r\nhijklmnopq", 18},
        {"CR ending a word", "abcdefgh\r\nijklmnop", 17},
        {"CR alone in a word", "abc\rdefghijklmnop", 17},
        {"wide character across a word's edge", "abcdefg\xF0\x9F\x98\x80hijklmno", 17},
        {"ill-formed after a word", "abcdefgh\xFFijklmnop", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyUnits(c.text, 0, c.text.size()), c.units);
    }
    TReplyFind find;
    find.setText(std::make_shared<const std::string>("\xF0\x9F\x98\x80\r\nX\xFFx"));
    find.setQuery("x");
    ASSERT_TRUE(find.next());
    EXPECT_EQ(find.unitOffset(), 3u);
    ASSERT_TRUE(find.next());
    EXPECT_EQ(find.unitOffset(), 5u);
    EXPECT_EQ(find.unitLength(), 1u);
    ASSERT_TRUE(find.previous());
    EXPECT_EQ(find.unitOffset(), 3u);
}

} // namespace
} // namespace halvo::widgets

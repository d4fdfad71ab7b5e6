#include "halvo/json/json_compare.h"

#include "halvo/text/utf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using halvo::json::TJSONChangeKind;
using halvo::json::TJSONChangeLineKind;
using halvo::json::TJSONChanges;
using halvo::json::TJSONCompareStatus;
using halvo::json::TJSONKind;
using halvo::json::TJSONRowMark;

std::unique_ptr<TJSONValue> parse(std::string_view text) {
    halvo::json::TJSONParseOptions options;
    options.skipDocumentWhitespace = true; // as the window reads a reply
    auto value = TJSONObject::ParseJSONValue(text, options);
    EXPECT_NE(value, nullptr) << text;
    return value;
}

std::string utf8(std::u16string_view text) {
    return halvo::text::utf16ToUtf8(text);
}

// Each change as one line: "changed PATH: EARLIER -> LATER", "added PATH: LATER",
// "removed PATH: EARLIER".
std::vector<std::string> lines(const TJSONChanges& changes, const TJSONValue& later) {
    std::vector<std::string> out;
    for (const auto& line : halvo::json::listChanges(changes, later)) {
        switch (line.kind) {
        case TJSONChangeLineKind::Changed:
            out.push_back("changed " + utf8(line.path) + ": " + utf8(line.earlier) + " -> " +
                          utf8(line.later));
            break;
        case TJSONChangeLineKind::Added:
            out.push_back("added " + utf8(line.path) + ": " + utf8(line.later));
            break;
        case TJSONChangeLineKind::Removed:
            out.push_back("removed " + utf8(line.path) + ": " + utf8(line.earlier));
            break;
        }
    }
    return out;
}

struct PairCase {
    const char* name;
    std::string_view earlier;
    std::string_view later;
    std::vector<std::string> expected;
};

TEST(JsonCompare, PairsOfRepliesGiveTheirChangesByPath) {
    // clang-format off
    const PairCase cases[] = {
        {"same reply", R"({"a":1,"b":"x"})", R"({"a":1,"b":"x"})", {}},
        {"value changed", R"({"a":1,"b":2})", R"({"a":1,"b":3})", {"changed $['b']: 2 -> 3"}},
        {"string changed keeps quotes as the tree shows", R"({"p":"589,500"})",
         R"({"p":"590,000"})", {R"(changed $['p']: "589,500" -> "590,000")"}},
        {"member added", R"({"a":1})", R"({"a":1,"b":[true]})", {"added $['b']: [] (1)"}},
        {"member removed", R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3})",
         {"removed $['b']: 2"}},
        {"last member removed", R"({"a":1,"b":{"x":null}})", R"({"a":1})",
         {"removed $['b']: {} (1)"}},
        {"element inserted at the top of an array keyed by slug",
         R"({"items":[{"slug":"usd","p":"1"},{"slug":"eur","p":"2"}]})",
         R"({"items":[{"slug":"gbp","p":"3"},{"slug":"usd","p":"1"},{"slug":"eur","p":"2"}]})",
         {"added $['items'][0]: {} (2)"}},
        {"keyed by a numeric id, one inserted and one changed",
         R"([{"id":1,"p":1},{"id":2,"p":2}])", R"([{"id":3,"p":0},{"id":1,"p":1},{"id":2,"p":5}])",
         {"added $[0]: {} (2)", "changed $[2]['p']: 2 -> 5"}},
        {"keyed by symbol, moved elements unchanged",
         R"([{"symbol":"a","v":1},{"symbol":"b","v":2}])",
         R"([{"symbol":"b","v":2},{"symbol":"a","v":1}])", {}},
        {"keyed by code, the removed one by its earlier index",
         R"([{"code":"a"},{"code":"b"},{"code":"c"}])", R"([{"code":"a"},{"code":"c"}])",
         {"removed $[1]: {} (1)"}},
        {"slug before id: ids change, slugs match", R"([{"slug":"a","id":1},{"slug":"b","id":2}])",
         R"([{"slug":"b","id":2},{"slug":"a","id":3}])", {"changed $[1]['id']: 1 -> 3"}},
        {"a number key is not the same key as its string", R"([{"id":1}])", R"([{"id":"1"}])",
         {"added $[0]: {} (1)", "removed $[0]: {} (1)"}},
        {"mixed elements by position", R"([1,{"slug":"a"}])", R"([0,1,{"slug":"a"}])",
         {"changed $[0]: 1 -> 0", "changed $[1]: {} (1) -> 1", "added $[2]: {} (1)"}},
        {"duplicate keys by position", R"([{"slug":"a","v":1},{"slug":"a","v":2}])",
         R"([{"slug":"b","v":0},{"slug":"a","v":1},{"slug":"a","v":2}])",
         {R"(changed $[0]['slug']: "a" -> "b")", "changed $[0]['v']: 1 -> 0",
          "changed $[1]['v']: 2 -> 1", "added $[2]: {} (2)"}},
        {"a key missing from a short array: by position", R"([{"slug":"a"},{"x":1}])",
         R"([{"x":1},{"slug":"a"},{"x":1}])",
         {"added $[0]['x']: 1", "removed $[0]['slug']: \"a\"", "added $[1]['slug']: \"a\"",
          "removed $[1]['x']: 1", "added $[2]: {} (1)"}},
        {"duplicate member names, the second changed", R"({"a":1,"a":2})", R"({"a":1,"a":3})",
         {"changed $['a']: 2 -> 3"}},
        {"duplicate member names met by occurrence when reordered", R"({"a":1,"b":0,"a":2})",
         R"({"b":0,"a":1,"a":2})", {}},
        {"order changed", R"({"a":1,"b":2,"c":3})", R"({"c":3,"a":1,"b":2})", {}},
        {"order changed with a value", R"({"a":1,"b":2,"c":3})", R"({"b":9,"c":3,"a":1})",
         {"changed $['b']: 2 -> 9"}},
        {"order changed with one added and one removed", R"({"a":1,"b":2,"c":3})",
         R"({"c":3,"d":4,"a":1})", {"added $['d']: 4", "removed $['b']: 2"}},
        {"number became a string", R"({"p":1})", R"({"p":"1"})", {R"(changed $['p']: 1 -> "1")"}},
        {"object became an array", R"({"o":{"x":1,"y":2}})", R"({"o":[1]})",
         {"changed $['o']: {} (2) -> [] (1)"}},
        {"true became false", "[true,null]", "[false,null]", {"changed $[0]: true -> false"}},
        {"null became an object", "[null]", "[{}]", {"changed $[0]: null -> {} (0)"}},
        {"nested", R"({"a":{"b":{"c":[1,2]}}})", R"({"a":{"b":{"c":[1,3]}}})",
         {"changed $['a']['b']['c'][1]: 2 -> 3"}},
        {"an escape and its character are equal", R"({"s":"caf\u00e9","n\u0061me":"\"q\"\/"})",
         "{\"s\":\"caf\xC3\xA9\",\"name\":\"\\\"q\\\"/\"}", {}},
        {"an escaped earlier string that changed", R"({"s":"a\tb"})", R"({"s":"a b"})",
         {"changed $['s']: \"a\tb\" -> \"a b\""}},
        {"numbers compare as written", "[1.0,1e2,-0,5]", "[1,100,0,5]",
         {"changed $[0]: 1.0 -> 1", "changed $[1]: 1e2 -> 100", "changed $[2]: -0 -> 0"}},
        {"empty containers", R"({"a":{},"b":[],"c":[]})", R"({"a":{},"b":[1],"c":{}})",
         {"added $['b'][0]: 1", "changed $['c']: [] (0) -> {} (0)"}},
        {"all elements removed", "[1,2]", "[]", {"removed $[0]: 1", "removed $[1]: 2"}},
        {"the document's whitespace in the earlier text", "{ \"a\" :\t[ 1 2 , t rue ]\n}",
         R"({"a":[12,true]})", {}},
        {"an ideographic space in an empty earlier array holds nothing",
         "{\"c\":[\xE3\x80\x80]}", R"({"c":{}})", {"changed $['c']: [] (0) -> {} (0)"}},
        {"a scalar root", "\"x\"", "\"y\"", {R"(changed $: "x" -> "y")"}},
        {"a name with a quote in the path", R"({"it's":1})", R"({"it's":2})",
         {R"(changed $['it\'s']: 1 -> 2)"}},
    };
    // clang-format on
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto later = parse(c.later);
        ASSERT_NE(later, nullptr);
        const TJSONChanges changes = halvo::json::compareReplies(c.earlier, *later);
        ASSERT_EQ(changes.status(), TJSONCompareStatus::Compared);
        EXPECT_EQ(lines(changes, *later), c.expected);
        std::size_t changed = 0, added = 0, removed = 0;
        for (const std::string& line : c.expected)
            ++(line.starts_with("changed") ? changed : line.starts_with("added") ? added : removed);
        EXPECT_EQ(changes.changedCount(), changed);
        EXPECT_EQ(changes.addedCount(), added);
        EXPECT_EQ(changes.removedCount(), removed);
        EXPECT_EQ(changes.empty(), c.expected.empty());
    }
}

TEST(JsonCompare, PersianTextComparesByCharacters) {
    // "طلا" before, "طلای ۱۸" after; the title kept the same in both.
    const std::string earlier =
        "{\"title\":\"\xD8\xB7\xD9\x84\xD8\xA7\",\"same\":\"\xDB\xB1\xDB\xB8\"}";
    const std::string laterText = "{\"title\":\"\xD8\xB7\xD9\x84\xD8\xA7\xDB\x8C "
                                  "\xDB\xB1\xDB\xB8\",\"same\":\"\\u06f1\\u06f8\"}";
    const auto later = parse(laterText);
    ASSERT_NE(later, nullptr);
    const TJSONChanges changes = halvo::json::compareReplies(earlier, *later);
    ASSERT_EQ(changes.changedCount(), 1u);
    const auto mark = changes.marks()[0];
    EXPECT_EQ(mark.row, 1u);
    const auto was = changes.earlier(mark.earlier);
    EXPECT_EQ(was.kind, TJSONKind::String);
    EXPECT_EQ(was.chars, std::u16string_view(u"\u0637\u0644\u0627"));
    EXPECT_EQ(was.chars.size(), 3u);
    const std::u16string text = halvo::json::earlierValueText(was);
    EXPECT_EQ(text, std::u16string_view(u"\"\u0637\u0644\u0627\""));
    EXPECT_EQ(text.size(), 5u);
    // Where it was in the earlier bytes: its quotes and six bytes of letters.
    EXPECT_EQ(was.offset, 9u);
    EXPECT_EQ(was.length, 8u);
}

TEST(JsonCompare, RowsAreMarkedInDocumentOrderAndBelowAnAddedRowWithIt) {
    const std::string_view earlier = R"({"items":[{"slug":"usd","p":"1"},{"slug":"eur","p":"2"}]})";
    const auto later = parse(
        R"({"items":[{"slug":"gbp","p":"3"},{"slug":"usd","p":"1"},{"slug":"eur","p":"9"}],"n":1})");
    ASSERT_NE(later, nullptr);
    const TJSONChanges changes = halvo::json::compareReplies(earlier, *later);
    // Rows: 0 root, 1 items, 2 gbp {}, 3-4 its members, 5 usd {}, 6-7, 8 eur {}, 9 slug, 10 p, 11
    // n.
    const TJSONRowMark expected[] = {
        TJSONRowMark::None,        TJSONRowMark::None,        TJSONRowMark::Added,
        TJSONRowMark::WithinAdded, TJSONRowMark::WithinAdded, TJSONRowMark::None,
        TJSONRowMark::None,        TJSONRowMark::None,        TJSONRowMark::None,
        TJSONRowMark::None,        TJSONRowMark::Changed,     TJSONRowMark::Added,
        TJSONRowMark::None};
    for (std::uint32_t row = 0; row < std::size(expected); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(changes.markOf(row), expected[row]);
    }
    ASSERT_EQ(changes.marks().size(), 3u);
    EXPECT_EQ(changes.marks()[0].rows, 3u);
    ASSERT_NE(changes.findMark(10), nullptr);
    EXPECT_EQ(changes.findMark(10)->kind, TJSONChangeKind::Changed);
    EXPECT_EQ(changes.findMark(3), nullptr);
    const std::u16string was =
        halvo::json::earlierValueText(changes.earlier(changes.findMark(10)->earlier));
    EXPECT_EQ(was, std::u16string_view(u"\"2\""));
}

TEST(JsonCompare, AContainerOfAnotherKindMarksWhatIsBelowItAsNew) {
    const auto later = parse(R"({"o":[1,[2]],"z":0})");
    ASSERT_NE(later, nullptr);
    const TJSONChanges changes = halvo::json::compareReplies(R"({"o":"gone","z":0})", *later);
    // Rows: 0 root, 1 o, 2 1, 3 [2], 4 2, 5 z.
    EXPECT_EQ(changes.markOf(1), TJSONRowMark::Changed);
    for (std::uint32_t row = 2; row <= 4; ++row)
        EXPECT_EQ(changes.markOf(row), TJSONRowMark::WithinAdded) << row;
    EXPECT_EQ(changes.markOf(5), TJSONRowMark::None);
    EXPECT_EQ(changes.changedCount(), 1u);
    EXPECT_EQ(changes.addedCount(), 0u);
}

TEST(JsonCompare, RemovedEntriesSayWhereTheyWereAndWhatTheyHeld) {
    const std::string_view earlier = R"({"a":{"x":1,"y":[1,2,3]},"b":true})";
    const auto later = parse(R"({"a":{"x":1},"b":true})");
    ASSERT_NE(later, nullptr);
    const TJSONChanges changes = halvo::json::compareReplies(earlier, *later);
    ASSERT_EQ(changes.removed().size(), 1u);
    const auto& r = changes.removed()[0];
    EXPECT_EQ(r.path, std::u16string_view(u"$['a']['y']"));
    EXPECT_EQ(r.parentRow, 1u);
    EXPECT_EQ(r.beforeRow, 3u); // after row 2, x: before b
    const auto was = changes.earlier(r.earlier);
    EXPECT_EQ(was.kind, TJSONKind::Array);
    EXPECT_EQ(was.count, 3u);
    EXPECT_EQ(earlier.substr(was.offset, was.length), "[1,2,3]");
}

TEST(JsonCompare, AKeyMayLackFromOneElementInTwenty) {
    // Forty elements keyed by slug, two without it; a new one at the top.
    std::string earlier = "[";
    std::string laterText = "[{\"slug\":\"new\"}";
    for (int i = 0; i < 40; ++i) {
        const std::string element = i % 20 == 5 ? "{\"x\":" + std::to_string(i) + "}"
                                                : "{\"slug\":\"s" + std::to_string(i) + "\"}";
        earlier += (i ? "," : "") + element;
        laterText += "," + element;
    }
    earlier += "]";
    laterText += "]";
    const auto later = parse(laterText);
    ASSERT_NE(later, nullptr);
    const TJSONChanges changes = halvo::json::compareReplies(earlier, *later);
    EXPECT_EQ(lines(changes, *later), std::vector<std::string>{R"(added $[0]: {} (1))"});
}

struct StringCase {
    const char* name;
    std::string earlier; // the earlier string's text between its quotes
    std::string later;
    bool changed;
};

// The earlier bytes are compared with the later characters by their UTF-8 where that is the one
// way to write them, the long way otherwise: both must agree with the characters.
TEST(JsonCompare, StringsCompareByTheirCharactersHoweverWritten) {
    const std::string be = "\xD8\xA8";            // U+0628, two bytes
    const std::string euro = "\xE2\x82\xAC";      // U+20AC, three bytes
    const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600, four bytes
    std::string mixed;                            // 40 characters, Persian and ASCII by turns
    for (int i = 0; i < 40; ++i)
        mixed += i % 3 == 0 ? std::string(" ") : be;
    std::string block; // 32 characters: one block of the comparison
    for (int i = 0; i < 32; ++i)
        block += i % 2 ? be : std::string("a");
    // clang-format off
    const StringCase cases[] = {
        {"a two-byte letter escaped", "\\u0628", be, false},
        {"a two-byte letter escaped, another later", "\\u0628", "\xD8\xA9", true},
        {"a quote escaped", "a\\\"b", "a\\\"b", false},
        {"a backslash escaped", "a\\\\b", "a\\\\b", false},
        {"a solidus escaped or not", "a\\/b", "a/b", false},
        {"a three-byte character", euro, euro, false},
        {"a three-byte character escaped", "\\u20ac", euro, false},
        {"a three-byte character, another later", euro, "\xE2\x82\xAD", true},
        {"a four-byte character and its surrogate escapes", smile, "\\ud83d\\ude00", false},
        {"mixed text", mixed, mixed, false},
        {"mixed text, its last character changed", mixed, mixed.substr(0, mixed.size() - 2) + "x",
         true},
        {"mixed text, one character longer", mixed, mixed + "a", true},
        {"mixed text, one character shorter", mixed, mixed.substr(1), true},
        {"a whole block", block, block, false},
        {"a block and one more", block + "a", block + "a", false},
        {"a block and one more, the last changed", block + "a", block + "b", true},
        {"a block, the first character after it added", block, block + "a", true},
        {"an ASCII letter and a two-byte one of the same low bits", "\xC1\x81", "A", true},
        {"an ill-formed byte is U+FFFD", "a\xD8", "a\\ufffd", false},
        {"an overlong NUL is not NUL", "\xC0\x80", "\\u0000", true},
        {"the first three-byte character", "\xE0\xA0\x80", "\\u0800", false},
        {"the last before the surrogates", "\xED\x9F\xBF", "\\ud7ff", false},
        {"the first after them", "\xEE\x80\x80", "\\ue000", false},
        {"U+FFFD as written", "\xEF\xBF\xBD", "\\ufffd", false},
        {"an overlong solidus is not one", "\xE0\x80\xAF", "/", true},
        {"an encoded surrogate is not one", "\xED\xA0\x80", "\\ud800", true},
        {"a lone surrogate escaped", "\\ud800", "\\ud800", false},
        {"a lone surrogate, another later", "\\ud800", "\\ud801", true},
        {"empty", "", "", false},
        {"empty and not", "", "a", true},
    };
    // clang-format on
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        // As a value followed by more of the reply, and as the whole reply, where the string's
        // closing quote is the last byte there is.
        const std::string inside[][2] = {
            {"{\"s\":\"" + c.earlier + "\",\"t\":1}", "{\"s\":\"" + c.later + "\",\"t\":1}"},
            {"\"" + c.earlier + "\"", "\"" + c.later + "\""},
        };
        for (const auto& pair : inside) {
            const auto later = parse(pair[1]);
            ASSERT_NE(later, nullptr);
            const TJSONChanges changes = halvo::json::compareReplies(pair[0], *later);
            ASSERT_EQ(changes.status(), TJSONCompareStatus::Compared);
            EXPECT_EQ(changes.changedCount(), c.changed ? 1u : 0u) << pair[0];
            EXPECT_EQ(changes.addedCount() + changes.removedCount(), 0u);
        }
    }
}

// ASCII about the length of a block, then characters of two and three bytes: whichever way the
// bytes are compared, the text goes on past the block's edge.
TEST(JsonCompare, TextAboutABlockOfASCIIComparesOnPastIt) {
    const std::string tails[] = {"\xD8\xA8", "\xE2\x82\xAC", "\xD8\xA8\xE2\x82\xAC a"};
    for (const int n : {7, 8, 9, 15, 16, 17, 31, 32, 33}) {
        for (const std::string& tail : tails) {
            const std::string text = std::string(static_cast<std::size_t>(n), 'k') + tail;
            SCOPED_TRACE(text);
            const std::string earlier = "[\"" + text + "\",1]";
            const auto same = parse(earlier);
            ASSERT_NE(same, nullptr);
            EXPECT_TRUE(halvo::json::compareReplies(earlier, *same).empty());
            // The last character changed, one more, one fewer.
            const std::string others[] = {
                text.substr(0, text.size() - 1) + "\x01",
                text + "k",
                text.substr(0, static_cast<std::size_t>(n)),
            };
            for (const std::string& other : others) {
                std::string escaped;
                for (const char c : other)
                    escaped += c == '\x01' ? std::string("\\u0001") : std::string(1, c);
                const auto later = parse("[\"" + escaped + "\",1]");
                ASSERT_NE(later, nullptr);
                EXPECT_EQ(halvo::json::compareReplies(earlier, *later).changedCount(), 1u)
                    << escaped;
            }
        }
    }
}

// A later string that holds what ends the earlier one and starts what follows it: the earlier
// string ends at its quote, whatever the bytes after it spell.
TEST(JsonCompare, AStringEndsAtItsQuoteWhateverFollows) {
    const std::string_view earlier = R"({"s":"a","b":"c"})";
    const auto later = parse(R"({"s":"a\",\"b\":\"c"})");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(lines(halvo::json::compareReplies(earlier, *later), *later),
              (std::vector<std::string>{R"(changed $['s']: "a" -> "a","b":"c")",
                                        R"(removed $['b']: "c")"}));
}

// A string that ends at the end of the earlier bytes, of every length about a block.
TEST(JsonCompare, AStringAtTheEndOfTheBytesIsReadWithinThem) {
    for (int n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::string text;
        for (int i = 0; i < n; ++i)
            text += i % 4 == 1 ? "\xDB\xB1" : "7"; // Persian one and seven
        const std::string earlier = "\"" + text + "\"";
        const auto same = parse(earlier);
        ASSERT_NE(same, nullptr);
        EXPECT_TRUE(halvo::json::compareReplies(earlier, *same).empty());
        const auto longer = parse("\"" + text + "7\"");
        ASSERT_NE(longer, nullptr);
        EXPECT_EQ(halvo::json::compareReplies(earlier, *longer).changedCount(), 1u);
        // Without its closing quote the earlier text is damaged, whatever it would have held.
        EXPECT_EQ(halvo::json::compareReplies(
                      std::string_view(earlier).substr(0, earlier.size() - 1), *same)
                      .status(),
                  TJSONCompareStatus::EarlierUnreadable);
    }
}

// Forty elements keyed by slug, two of them without it (at 5 and 25).
std::string keyedElements(int changedX, bool swapLast) {
    std::vector<std::string> elements;
    for (int i = 0; i < 40; ++i)
        elements.push_back(i % 20 == 5 ? "{\"x\":" + std::to_string(i == 25 ? changedX : i) + "}"
                                       : "{\"slug\":\"s" + std::to_string(i) + "\"}");
    if (swapLast)
        std::swap(elements[38], elements[39]);
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i)
        out += (i ? "," : "") + elements[i];
    return out + "]";
}

// A keyed array is matched in order while its keys agree and by an index of the rest once they
// part: either way, an element meets the first earlier one of its key.
TEST(JsonCompare, KeyedElementsMeetTheirKeysWhereverTheOrdersPart) {
    // clang-format off
    const PairCase cases[] = {
        {"the last two swapped", R"([{"slug":"a"},{"slug":"b"},{"slug":"c"},{"slug":"d","v":1}])",
         R"([{"slug":"a"},{"slug":"b"},{"slug":"d","v":2},{"slug":"c"}])",
         {"changed $[2]['v']: 1 -> 2"}},
        {"one key changed in the middle", R"([{"slug":"a"},{"slug":"b"},{"slug":"c"}])",
         R"([{"slug":"a"},{"slug":"B"},{"slug":"c"}])",
         {"added $[1]: {} (1)", "removed $[1]: {} (1)"}},
        {"a key twice before: the first meets it", R"([{"slug":"a","v":1},{"slug":"a","v":2},{"slug":"b"}])",
         R"([{"slug":"a","v":2},{"slug":"b"}])",
         {"changed $[0]['v']: 1 -> 2", "removed $[1]: {} (2)"}},
        {"the key not the first member", R"([{"p":1,"slug":"a"},{"p":2,"slug":"b"}])",
         R"([{"p":1,"slug":"a"},{"p":3,"slug":"b"}])", {"changed $[1]['p']: 2 -> 3"}},
        {"an earlier key of another kind is no key", R"([{"slug":"a"},{"slug":null}])",
         R"([{"slug":"a"},{"slug":"b"}])",
         {"added $[1]: {} (1)", "removed $[1]: {} (1)"}},
        {"the first of a name twice is the key", R"([{"slug":"a","slug":"b"}])",
         R"([{"slug":"a","slug":"c"}])", {R"(changed $[0]['slug']: "b" -> "c")"}},
        {"an escaped earlier key", R"([{"slug":"\u0061","v":1},{"slug":"b"}])",
         R"([{"slug":"a","v":1},{"slug":"b"}])", {}},
        {"a number key as written", R"([{"id":1.0},{"id":2}])", R"([{"id":1},{"id":2}])",
         {"added $[0]: {} (1)", "removed $[0]: {} (1)"}},
        {"the earlier array shorter", R"([{"slug":"a"}])", R"([{"slug":"a"},{"slug":"b"}])",
         {"added $[1]: {} (1)"}},
        {"the earlier array longer", R"([{"slug":"a"},{"slug":"b"},{"slug":"c"}])",
         R"([{"slug":"a"}])", {"removed $[1]: {} (1)", "removed $[2]: {} (1)"}},
        {"every key new", R"([{"slug":"a"},{"slug":"b"}])", R"([{"slug":"c"},{"slug":"d"}])",
         {"added $[0]: {} (1)", "added $[1]: {} (1)", "removed $[0]: {} (1)",
          "removed $[1]: {} (1)"}},
    };
    // clang-format on
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto later = parse(c.later);
        ASSERT_NE(later, nullptr);
        const TJSONChanges changes = halvo::json::compareReplies(c.earlier, *later);
        ASSERT_EQ(changes.status(), TJSONCompareStatus::Compared);
        EXPECT_EQ(lines(changes, *later), c.expected);
    }
    // Keyless elements meet the keyless ones in order, before the keys part and after.
    const std::string earlier = keyedElements(25, false);
    const auto later = parse(keyedElements(99, true));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(lines(halvo::json::compareReplies(earlier, *later), *later),
              std::vector<std::string>{"changed $[25]['x']: 25 -> 99"});
}

// An earlier element is passed over from its key to its end where the keys part: the brackets
// and quotes inside its strings, after runs of backslashes odd and even, at every place about the
// edges of a block, are text.
TEST(JsonCompare, KeyedElementsArePassedOverWhateverTheirStringsHold) {
    for (int pad = 0; pad <= 33; ++pad) {
        for (int run = 1; run <= 4; ++run) {
            const std::string backslashes(2 * static_cast<std::size_t>(run), '\\');
            // An escaped quote after escaped backslashes, and backslashes just before the end.
            const std::string texts[] = {
                "\"" + std::string(static_cast<std::size_t>(pad), 'p') + backslashes + "\\\"]}[{\"",
                "\"" + std::string(static_cast<std::size_t>(pad), 'p') + "]{" + backslashes + "\"",
            };
            for (const std::string& t : texts) {
                SCOPED_TRACE(t);
                const std::string rest = ",\"t\":" + t + ",\"w\":[" + t + ",{\"u\":" + t + "}]";
                const auto element = [&](const char* slug, int v) {
                    return std::string("{\"slug\":\"") + slug + "\"" + rest +
                           ",\"v\":" + std::to_string(v) + "}";
                };
                const std::string earlier =
                    "[" + element("b", 1) + "," + element("a", 2) + "," + element("c", 3) + "]";
                const auto later = parse("[" + element("a", 2) + "," + element("b", 1) + "," +
                                         element("c", 4) + "]");
                ASSERT_NE(later, nullptr);
                const TJSONChanges changes = halvo::json::compareReplies(earlier, *later);
                ASSERT_EQ(changes.status(), TJSONCompareStatus::Compared);
                EXPECT_EQ(lines(changes, *later),
                          std::vector<std::string>{"changed $[2]['v']: 3 -> 4"});
            }
        }
    }
}

// Past the bound of what a result keeps, earlier values are passed over rather than kept: still
// counted, and still found damaged.
TEST(JsonCompare, AFullResultStillCountsAndStillFindsDamage) {
    halvo::json::TJSONCompareOptions options;
    options.maxKeptBytes = 1;
    const auto three = parse(R"(["x","y","z"])");
    ASSERT_NE(three, nullptr);
    const TJSONChanges counted =
        halvo::json::compareReplies(R"(["a","b\n","c",[1],4])", *three, options);
    EXPECT_EQ(counted.status(), TJSONCompareStatus::TooManyChanges);
    EXPECT_EQ(counted.changedCount(), 3u);
    EXPECT_EQ(counted.removedCount(), 2u);
    EXPECT_EQ(halvo::json::compareReplies(R"(["a","b","\q"])", *three, options).status(),
              TJSONCompareStatus::EarlierUnreadable);
    EXPECT_EQ(halvo::json::compareReplies(R"(["a","b","c","\u00g0"])", *three, options).status(),
              TJSONCompareStatus::EarlierUnreadable);
}

TEST(JsonCompare, AReplyOverTheLimitIsNotCompared) {
    EXPECT_EQ(halvo::json::kJSONCompareMaxBytes, 67108864u);
    EXPECT_FALSE(halvo::json::isTooLargeToCompare(67108864u));
    EXPECT_TRUE(halvo::json::isTooLargeToCompare(67108865u));
    const auto later = parse("[1]");
    ASSERT_NE(later, nullptr);
    halvo::json::TJSONCompareOptions options;
    options.maxBytes = 2;
    EXPECT_EQ(halvo::json::compareReplies("[1]", *later, options).status(),
              TJSONCompareStatus::TooLarge);
    options.maxBytes = 3;
    EXPECT_EQ(halvo::json::compareReplies("[1]", *later, options).status(),
              TJSONCompareStatus::Compared);
}

TEST(JsonCompare, MoreChangesThanTheResultMayKeepAreCountedNotListed) {
    const auto later = parse(R"({"a":[5,6,7,8],"b":{"y":1}})");
    ASSERT_NE(later, nullptr);
    const std::string_view earlier = R"({"a":[1,2,3,4],"b":{"x":1}})";
    halvo::json::TJSONCompareOptions options;
    options.maxKeptBytes = 100;
    const TJSONChanges changes = halvo::json::compareReplies(earlier, *later, options);
    EXPECT_EQ(changes.status(), TJSONCompareStatus::TooManyChanges);
    EXPECT_EQ(changes.changedCount(), 4u);
    EXPECT_EQ(changes.addedCount(), 1u);
    EXPECT_EQ(changes.removedCount(), 1u);
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(changes.marks().empty());
    EXPECT_EQ(changes.markOf(2), TJSONRowMark::None);
    EXPECT_TRUE(halvo::json::listChanges(changes, *later).empty());
    EXPECT_LT(changes.keptBytes(), 32u); // an empty string's own room at most
    // By default a small reply may keep up to 1 MiB, whatever its own size.
    EXPECT_EQ(halvo::json::kJSONCompareMinKeptBytes, 1048576u);
    const TJSONChanges whole = halvo::json::compareReplies(earlier, *later);
    EXPECT_EQ(whole.status(), TJSONCompareStatus::Compared);
    EXPECT_EQ(whole.marks().size(), 5u);
    EXPECT_EQ(whole.removed().size(), 1u);
    EXPECT_GT(whole.keptBytes(), earlier.size());
}

TEST(JsonCompare, DamagedEarlierBytesMarkNothing) {
    const auto later = parse(R"({"a":[1,{"b":"x"}],"c":2})");
    ASSERT_NE(later, nullptr);
    const std::string_view damaged[] = {
        "",
        "{",
        R"({"a":)",
        R"({"a":[1,{"b":"x)",
        R"({"a" 1})",
        R"({"a":[1,{"b":"x"}] "c":2})",
        R"({"a":[1,{"b":"\q"}],"c":2})",
        "{\"a\":[1,{\"b\":\"\\u12\"}]}",
        R"({"a":[1,{"b":"x"}],"c":)",
        "@",
    };
    for (const std::string_view text : damaged) {
        SCOPED_TRACE(text);
        const TJSONChanges changes = halvo::json::compareReplies(text, *later);
        EXPECT_EQ(changes.status(), TJSONCompareStatus::EarlierUnreadable);
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(changes.changedCount() + changes.addedCount() + changes.removedCount(), 0u);
        EXPECT_TRUE(halvo::json::listChanges(changes, *later).empty());
    }
}

} // namespace

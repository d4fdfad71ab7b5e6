/*
 * Runs JSON texts through `TJSONObject::ParseJSONValue` and checks the resulting tree, or the null
 * that stands for a refusal. Most tests are tables: a row names the case for `SCOPED_TRACE`, gives
 * the text and states the outcome, so a new rule usually needs only a new row. The parser is
 * exercised in its strict default mode, with `allowWhitespace`, and with `skipDocumentWhitespace`,
 * and the same text is often run in two modes to show where they differ. Results are read back
 * through `ToString` and the typed accessors, while stops, skipped whitespace and costs come back
 * in the error and report objects the caller passes in. The memory tests take their budgets from
 * `estimateModelCost`, so they depend on its arithmetic, which has its own table.
 */
#include "halvo/json/json_value.h"

#include "halvo/json/json_cost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Sets one option and leaves the rest at their defaults, so tests using it still run under the
// default depth limit.
halvo::json::TJSONParseOptions lenient() {
    halvo::json::TJSONParseOptions o;
    o.allowWhitespace = true;
    return o;
}

// The text is a `std::string` built with an explicit length where it holds a NUL, because
// construction from a plain literal would stop at that byte.
struct AcceptCase {
    const char* name;
    std::string json;
    std::u16string text; // ToString of the result
};

const AcceptCase kAccepted[] = {
    {"Object", R"({"a":1,"b":[2,3]})", u"{\"a\":1,\"b\":[2,3]}"},
    {"Zero", "0", u"0"},
    {"NegativeZero", "-0", u"-0"},
    {"Fraction", "-12.0500", u"-12.0500"},
    {"ExponentLower", "1e5", u"1e5"},
    {"ExponentSignedUpper", "2.5E-07", u"2.5E-07"},
    {"ExponentPlus", "7e+0", u"7e+0"},
    {"Literals", "[true,false,null]", u"[true,false,null]"},
    {"AllEscapes", R"("\"\\\/\b\f\n\r\t")", u"\"\"\\/\b\f\n\r\t\""},
    {"UnicodeEscapeEitherCase", R"("\u00e9\u00C9\u0041")", u"\"\u00E9\u00C9A\""},
    {"EscapedSurrogatePairMakesOneCharacter", R"("\uD83D\uDE00")", u"\"\U0001F600\""},
    {"RawControlCharactersKept", std::string("\"a\tb\x01\nc\"", 8), u"\"a\tb\x01\nc\""},
    {"NulInsideStringKept", std::string("\"a\0b\"", 5), std::u16string(u"\"a\0b\"", 5)},
    {"EscapedNul", R"("\u0000")", std::u16string(u"\"\0\"", 3)},
    {"EmptyName", R"({"":""})", u"{\"\":\"\"}"},
};

TEST(JsonParser, AcceptsExactlyOneValue) {
    for (const AcceptCase& c : kAccepted) {
        SCOPED_TRACE(c.name);
        const auto v = TJSONObject::ParseJSONValue(c.json);
        // An `ASSERT` leaves the whole test function, so rows after the first one that fails to
        // parse are not run. It has to come before the next line, which dereferences the result.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->ToString(), c.text);
    }
}

TEST(JsonParser, LoneSurrogateEscapesStayUnits) {
    const auto v = TJSONObject::ParseJSONValue(R"(["\uD800x","\uDC00"])");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->asArray()->Get(0)->asString()->value(), (std::u16string{0xD800, u'x'}));
    EXPECT_EQ(v->asArray()->Get(1)->asString()->value(), (std::u16string{0xDC00}));
}

struct RejectCase {
    const char* name;
    std::string json;
};

// These rows are for the strict mode, in which a single space outside a string is enough for a
// refusal. Several differ from a valid text by one character, so that only the rule in the row's
// name can cause the null. "TrailingNul" passes its length explicitly so that the NUL really is
// part of the text.
const RejectCase kRejected[] = {
    {"Empty", ""},
    {"SpaceBefore", " 1"},
    {"SpaceAfter", "1 "},
    {"SpaceAfterComma", "[1, 2]"},
    {"SpaceBeforeColon", R"({"a" :1})"},
    {"LineFeedInsideObject", "{\n}"},
    {"LeadingZero", "01"},
    {"LeadingZeroInArray", "[01]"},
    {"BareFractionPoint", "1."},
    {"NoIntegerPart", ".5"},
    {"MinusAlone", "-"},
    {"PlusSign", "+1"},
    {"ExponentWithoutDigits", "1e"},
    {"ExponentSignWithoutDigits", "1e+"},
    {"HexNumber", "0x10"},
    {"NaN", "NaN"},
    {"TruncatedTrue", "tru"},
    {"CapitalTrue", "True"},
    {"TrailingCommaInArray", "[1,]"},
    {"TrailingCommaInObject", R"({"a":1,})"},
    {"DoubleComma", "[1,,2]"},
    {"MissingValue", R"({"a":})"},
    {"MissingColon", R"({"a"1})"},
    {"NameWithoutValue", R"({"a"})"},
    {"NonStringName", "{1:2}"},
    {"SingleQuotes", "'a'"},
    {"UnclosedArray", "[1"},
    {"UnclosedObject", R"({"a":1)"},
    {"UnclosedString", R"("abc)"},
    {"ExtraClosingBracket", "[1]]"},
    {"MismatchedBrackets", "[1}"},
    {"SecondValue", "{}{}"},
    {"WordAfterValue", "{}x"},
    {"TrailingNul", std::string("{}\0", 3)},
    {"UnknownEscape", R"("\x")"},
    {"BackslashAtEnd", "\"\\"},
    {"ShortUnicodeEscape", R"("\u12")"},
    {"BadHexDigit", R"("\u12G4")"},
    {"ByteOrderMark", "\xEF\xBB\xBF{}"},
    // What may follow depends on the innermost open container, also after a nested one closes.
    {"ObjectClosedByBracket", R"({"a":1])"},
    {"ArrayClosedByBraceAfterNestedObject", "[{}}"},
    {"ObjectClosedByBracketAfterNestedObject", R"({"a":{}])"},
    {"ColonInArray", R"(["a":1])"},
    {"ValueWhereNameBelongs", R"({"a":1,2})"},
    {"CommaBeforeFirstMember", R"({,"a":1})"},
    {"CommaBeforeFirstElement", "[,1]"},
    {"DoubleColon", R"({"a"::1})"},
    {"MissingCommaBetweenMembers", R"({"a":1"b":2})"},
    {"MissingCommaAfterNestedContainer", "[[]{}]"},
    {"OuterArrayUnclosedAfterNested", "[[]"},
    {"OuterObjectUnclosedAfterNested", R"({"a":{})"},
};

TEST(JsonParser, RejectsEverythingElseWithNil) {
    for (const RejectCase& c : kRejected) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json), nullptr);
    }
}

TEST(JsonParser, StartsAtTheOffset) {
    const std::string text = "xx[1]";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // The arguments are the bytes, the total size and the starting offset, so the size still
    // counts the skipped "xx". With offset 2 the text read is "[1]".
    const auto v = TJSONObject::ParseJSONValue(bytes, text.size(), 2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ToString(), u"[1]");
    EXPECT_EQ(TJSONObject::ParseJSONValue(bytes, text.size(), 0), nullptr);
    // An offset equal to the size leaves an empty text, which is not a value. One past the size,
    // on the next line, must give null as well; there an unsigned `size - offset` would wrap round
    // to a huge length.
    EXPECT_EQ(TJSONObject::ParseJSONValue(bytes, text.size(), text.size()), nullptr);
    EXPECT_EQ(TJSONObject::ParseJSONValue(bytes, text.size(), text.size() + 1), nullptr);
    EXPECT_EQ(TJSONObject::ParseJSONValue(nullptr, 0, 0), nullptr);
}

struct Utf8Case {
    const char* name;
    std::string bytes; // string contents between the quotes
    std::u16string value;
};

// Malformed bytes do not make the parse fail; they turn into U+FFFD, one for each maximal subpart.
// F0 9F 98 is a valid start of a four-byte character, so cutting it short yields one replacement.
// E0 80 AF yields three, because 80 cannot follow E0 and so no two of the bytes belong together.
// Literals are split before a letter such as "a" because a hex escape takes in every hex digit
// that follows it.
const Utf8Case kUtf8[] = {
    {"Persian", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", u"\u0633\u0644\u0627\u0645"},
    {"ThreeByteCharacter", "\xE2\x82\xAC", u"\u20AC"},
    {"FourByteCharacter", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"LoneContinuationByte", "a\x80z", u"a\uFFFDz"},
    {"OverlongTwoByte", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"AboveMaximum", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"InvalidLeadByte", "\xFF", u"\uFFFD"},
    {"TruncatedBeforeQuote", "\xE4\xB8", u"\uFFFD"},
    {"TruncatedFourByte",
     "\xF0\x9F\x98"
     "a",
     u"\uFFFDa"},
    // The mixed example of the Unicode Standard's chapter 3 (maximal subparts).
    {"MaximalSubparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
};

TEST(JsonParser, StringContentsAreUtf8) {
    for (const Utf8Case& c : kUtf8) {
        SCOPED_TRACE(c.name);
        const auto v = TJSONObject::ParseJSONValue("\"" + c.bytes + "\"");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->asString()->value(), c.value);
        // The same contents as a member name.
        const auto o = TJSONObject::ParseJSONValue("{\"" + c.bytes + "\":0}");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->asObject()->Get(0)->JsonString()->value(), c.value);
    }
}

// Each round swaps one of 40 letters for an escape followed by a two-byte character. The contents
// then take 43 bytes (39 + 2 + 2) and must decode to 41 units (39 + 1 + 1). Moving the position
// from 0 to 39 makes the plain runs before and after it take every length from 0 to 39.
TEST(JsonParser, LongStringsCrossEveryScanBoundary) {
    // Plain runs are scanned in blocks; put the special byte at every position of a block.
    for (std::size_t at = 0; at < 40; ++at) {
        SCOPED_TRACE(at);
        std::string contents(40, 'a');
        contents.replace(at, 1, "\\n\xD8\xB3");
        const auto v = TJSONObject::ParseJSONValue("[\"" + contents + "\"]");
        ASSERT_NE(v, nullptr);
        std::u16string expected(40, u'a');
        expected.replace(at, 1, u"\n\u0633");
        EXPECT_EQ(v->asArray()->Get(0)->asString()->value(), expected);
    }
}

TEST(JsonParser, WhitespaceOptionAllowsRfcWhitespaceOnly) {
    const std::string spaced = " \t\r\n{ \"a\" :\t[ 1 ,\n2 ] ,\"b\" : { } }\r\n";
    // The same text is first refused by the default options, which shows that the option alone
    // makes the difference below.
    EXPECT_EQ(TJSONObject::ParseJSONValue(spaced), nullptr);
    const auto v = TJSONObject::ParseJSONValue(spaced, lenient());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ToString(), u"{\"a\":[1,2],\"b\":{}}");

    // With `allowWhitespace`, a gap may stand between tokens but not inside one, so "[1 2]" is two
    // values with no comma. The document mode tested further down reads that same text as the
    // single number 12.
    const RejectCase notWhitespace[] = {
        {"FormFeed", "[1,\f2]"},
        {"NoBreakSpace", "[1,\xC2\xA0"
                         "2]"},
        {"VerticalTab", "\v1"},
        {"OnlyWhitespace", " \n "},
        {"SpaceInsideNumber", "[1 2]"},
        {"SpaceInsideLiteral", "[tr ue]"},
    };
    for (const RejectCase& c : notWhitespace) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json, lenient()), nullptr);
    }

    const AcceptCase spacedAround[] = {
        {"InsideEmptyArray", "[ ]", u"[]"},
        {"BetweenClosingBrackets", "[ [ { } ]\t]", u"[[{}]]"},
        {"BeforeCommaAfterNestedClose", "{\"a\":[ 1 ]\n,\"b\":{ }\r}", u"{\"a\":[1],\"b\":{}}"},
        {"AroundScalarRoot", "\t\"x\"\n", u"\"x\""},
    };
    for (const AcceptCase& c : spacedAround) {
        SCOPED_TRACE(c.name);
        // Checks the row itself as well as the parser: a text that parsed here would contain no
        // whitespace and prove nothing about the option.
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json), nullptr);
        const auto spacedValue = TJSONObject::ParseJSONValue(c.json, lenient());
        ASSERT_NE(spacedValue, nullptr);
        EXPECT_EQ(spacedValue->ToString(), c.text);
    }
}

// The limit applies to containers open at the same time and is inclusive; a scalar root needs no
// depth, so it parses even at 0. In `[{"a":0},{"b":[]}]` the root is depth 1 and each object depth
// 2, with the first one closed before the second opens. The inner array would be depth 3, so a
// limit of 2 refuses the text.
TEST(JsonParser, MaxDepthCountsOpenContainersOnly) {
    const struct {
        std::size_t maxDepth;
        const char* json;
        bool accepted;
    } cases[] = {
        {0, "1", true},
        {0, "[]", false},
        {0, "{}", false},
        {1, "[1,2]", true},
        {1, "[[]]", false},
        {1, R"({"a":[]})", false},
        {2, R"({"a":[]})", true},
        // Siblings do not add up: only the containers open at one time count.
        {2, "[[],[],{}]", true},
        {2, R"([{"a":0},{"b":[]}])", false},
        {2, "[[[]]]", false},
        {3, "[[[]]]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxDepth) + " " + c.json);
        halvo::json::TJSONParseOptions options;
        options.maxDepth = c.maxDepth;
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json, options) != nullptr, c.accepted);
    }
}

TEST(JsonParser, NestingLimit) {
    // Wraps a single 0 in `depth` containers of one kind. Arrays and objects are tried separately,
    // so the limit has to hold for both.
    const auto nested = [](std::size_t depth, bool objects) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i)
            s += objects ? "{\"a\":" : "[";
        s += "0";
        for (std::size_t i = 0; i < depth; ++i)
            s += objects ? "}" : "]";
        return s;
    };
    EXPECT_NE(TJSONObject::ParseJSONValue(nested(halvo::json::kJSONDefaultMaxDepth, false)),
              nullptr);
    EXPECT_EQ(TJSONObject::ParseJSONValue(nested(halvo::json::kJSONDefaultMaxDepth + 1, false)),
              nullptr);
    EXPECT_NE(TJSONObject::ParseJSONValue(nested(halvo::json::kJSONDefaultMaxDepth, true)),
              nullptr);
    EXPECT_EQ(TJSONObject::ParseJSONValue(nested(halvo::json::kJSONDefaultMaxDepth + 1, true)),
              nullptr);
    // An empty container at the limit is as deep as a full one.
    EXPECT_EQ(TJSONObject::ParseJSONValue(std::string(halvo::json::kJSONDefaultMaxDepth, '[') +
                                          "[]" +
                                          std::string(halvo::json::kJSONDefaultMaxDepth, ']')),
              nullptr);
}

// Both depths are far past the default limit, so the first two parses stop early. The later ones
// lift the limit and go through the full nesting, which would exhaust the call stack if a level
// cost a stack frame.
TEST(JsonParser, VeryDeepTextsAreRefusedWithoutCrashing) {
    for (const std::size_t depth : {std::size_t{100000}, std::size_t{512000}}) {
        SCOPED_TRACE(depth);
        const std::string open(depth, '[');
        EXPECT_EQ(TJSONObject::ParseJSONValue(open), nullptr);
        EXPECT_EQ(TJSONObject::ParseJSONValue(open + std::string(depth, ']')), nullptr);
        halvo::json::TJSONParseOptions unlimited;
        // No text can nest this deep, so a refusal on the next line can only come from the
        // brackets that were never closed, after all the levels have been opened.
        unlimited.maxDepth = SIZE_MAX;
        EXPECT_EQ(TJSONObject::ParseJSONValue(open, unlimited), nullptr);
        // The result goes out of scope at the end of the round, so letting go of a tree up to
        // 512000 levels deep is tested along with building it.
        const auto deep = TJSONObject::ParseJSONValue(open + std::string(depth, ']'), unlimited);
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(deep->asArray()->Size(), 1);
    }
}

} // namespace

namespace {

struct StopCase {
    const char* name;
    std::string json;
    bool allowWhitespace;
    std::size_t offset, line, column;
    std::string expected;
};

// The stop is where the wanted item should have begun, not the last byte looked at: "[tru]"
// reports offset 1, the start of the bad literal. Skipped whitespace is passed over first, so the
// missing colon in `{"a" 1}` is reported at the 1, offset 5. A text that ends too soon reports its
// own length. "TooDeep" points at the 10001st bracket, which ties this row to a default limit of
// 10000; changing that limit means changing the row.
const StopCase kStops[] = {
    {"Empty", "", false, 0, 1, 1, "a value"},
    {"BadLiteral", "[tru]", false, 1, 1, 2, "a value"},
    {"MissingComma", "[1 2]", true, 3, 1, 4, "',' or ']'"},
    {"MissingColon", "{\"a\" 1}", true, 5, 1, 6, "a member name and ':'"},
    {"NameNotString", "{1:2}", false, 1, 1, 2, "a member name and ':'"},
    {"UnclosedObject", "{\"a\":1", false, 6, 1, 7, "',' or '}'"},
    {"TrailingText", "{}x", false, 2, 1, 3, "the end of the text"},
    {"WhitespaceNotAllowed", "[1, 2]", false, 3, 1, 4, "a value"},
    {"SecondLine", "[1,\n  2,\n  x]", true, 11, 3, 3, "a value"},
    {"TooDeep", std::string(10001, '[') + std::string(10001, ']'), false, 10000, 1, 10001,
     "no deeper nesting"},
};

// A failed parse says where it stopped and what it wanted there, when asked to.
TEST(JsonParser, ReportsWhereItStopped) {
    for (const StopCase& c : kStops) {
        SCOPED_TRACE(c.name);
        // A new error object for each row keeps one row's position from satisfying the next. The
        // options hold only its address, so it has to outlive the parse call.
        halvo::json::TJSONParseError error;
        halvo::json::TJSONParseOptions o;
        o.allowWhitespace = c.allowWhitespace;
        o.error = &error;
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json, o), nullptr);
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_EQ(std::string(error.expected), c.expected);
    }
}

// Leaves `allowWhitespace` at its default, so the tests using this helper show that the document
// mode works without it.
halvo::json::TJSONParseOptions documentWhitespace() {
    halvo::json::TJSONParseOptions o;
    o.skipDocumentWhitespace = true;
    return o;
}

// UTF-8 of each character that the window's document skips outside strings, and of some that
// it does not: controls outside the set, format characters, byte-order marks and a letter.
const char* const kDocumentWhitespace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
// These are `std::string` and not pointers because of the first entry, a lone NUL. Read as a C
// string it would be empty, the text built from it would become "[1,2]", and that parses.
const std::string kNotDocumentWhitespace[] = {
    std::string(1, '\0'), "\x08",         "\x0E",         "\x1F",         "\xC2\x84",
    "\xC2\xAD",           "\xE1\xA0\x8E", "\xE2\x80\x8B", "\xE2\x81\xA0", "\xEF\xBB\xBF",
    "\xEF\xBF\xBE",       "\xD8\xA7",     "\xE2\x80\x8B"};

} // namespace

TEST(JsonParser, DocumentWhitespaceIsSkippedAnywhereOutsideStrings) {
    for (const char* ws : kDocumentWhitespace) {
        SCOPED_TRACE(testing::PrintToString(std::string(ws)));
        // The three texts put the character between two elements, then around the tokens of an
        // object including both ends of the text, and then inside the literal `true`. The last
        // position is what separates this mode from `allowWhitespace`.
        for (const std::string& text : {"[1," + std::string(ws) + "2]",
                                        ws + std::string("{\"a\"") + ws + ":" + ws + "1}" + ws,
                                        "[t" + std::string(ws) + "rue,1" + ws + "2]"}) {
            halvo::json::TJSONParseReport report;
            const auto v = TJSONObject::ParseJSONValue(text, documentWhitespace(), &report);
            ASSERT_NE(v, nullptr) << text;
            EXPECT_TRUE(report.skippedWhitespace);
            EXPECT_EQ(TJSONObject::ParseJSONValue(text), nullptr);
        }
    }
    for (const std::string& other : kNotDocumentWhitespace) {
        SCOPED_TRACE(testing::PrintToString(other));
        // Without the extra bytes this would be the valid "[1,2]", so the refusal must come from
        // them.
        EXPECT_EQ(TJSONObject::ParseJSONValue("[1," + other + "2]", documentWhitespace()), nullptr);
    }
}

// Tokens are joined across gaps, and the stored number does not keep the gap: "- 1 2 . 5 0 e - 0
// 7" reads back as "-12.50e-07". Whitespace inside a string is content and stays.
TEST(JsonParser, DocumentWhitespaceReadsAsIfRemovedFirst) {
    const AcceptCase cases[] = {
        {"SpaceInsideNumber", "[1 2]", u"[12]"},
        {"SpacesThroughANumber", "- 1 2 . 5 0 e - 0 7", u"-12.50e-07"},
        {"NoBreakSpaceInsideNumber",
         "1\xC2\xA0"
         "5",
         u"15"},
        {"SpaceInsideLiteral", "[t rue,f\ta\nl\rs e,n\xE3\x80\x80ull]", u"[true,false,null]"},
        {"SpacesInsideStringsKept", "{ \"a b\" : \" x\xC2\xA0\" }", u"{\"a b\":\" x\u00A0\"}"},
        {"LineSeparatorAroundRoot", "\xE2\x80\xA8\"x\"\xE2\x80\xA9", u"\"x\""},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = TJSONObject::ParseJSONValue(c.json, documentWhitespace());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->ToString(), c.text);
    }
    // Joining can also make a text invalid: "0 1" becomes "01", which has a leading zero. Inside a
    // string nothing is skipped, so a backslash followed by a space is an unknown escape, and a
    // space among the four hex digits is a bad digit.
    const RejectCase refused[] = {
        {"LeadingZeroThenDigit", "0 1"},   {"OnlyWhitespace", " \xC2\xA0 "},
        {"SpaceInsideEscape", "\"\\ n\""}, {"SpaceInsideUnicodeEscape", "\"\\u00 41\""},
        {"TwoValues", "1 \"a\""},
    };
    for (const RejectCase& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json, documentWhitespace()), nullptr);
    }
}

TEST(JsonParser, ReportsWhetherWhitespaceWasSkipped) {
    const struct {
        const char* name;
        std::string json;
        bool rfc;
        bool skipped;
    } cases[] = {
        {"CompactRfc", "{\"a\":[1,\"b c\"]}", true, false},
        {"CompactDocument", "{\"a\":[1,\"b c\"]}", false, false},
        {"SpacedRfc", "[1, 2]", true, true},
        {"SpacedDocument", "[1, 2]", false, true},
        {"TrailingNewlineDocument", "1\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        halvo::json::TJSONParseReport report;
        // Starts from the opposite of the expected answer, so the parse has to write the flag in
        // both directions; a parser that only ever set it to true would fail the compact rows. The
        // space within "b c" must not count as skipped.
        report.skippedWhitespace = !c.skipped;
        const auto v =
            TJSONObject::ParseJSONValue(c.json, c.rfc ? lenient() : documentWhitespace(), &report);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(report.skippedWhitespace, c.skipped);
    }
}

// Texts of up to four units stand in their value's record; one unit more goes to the arena.
// Either way the value reads the same, as a root, an element, a member name or a member value,
// and whatever way the text was written (plain, escaped, UTF-8).
TEST(JsonParser, ShortTextsReadTheSameInOrOutOfTheirRecord) {
    const struct {
        const char* name;
        std::string json;
        std::u16string value;
    } cases[] = {
        {"EmptyString", R"("")", u""},
        {"FourUnits", R"("abcd")", u"abcd"},
        {"FiveUnits", R"("abcde")", u"abcde"},
        {"FourUnitsEscaped", R"("\u00e9\n\"\\")", u"\u00E9\n\"\\"},
        {"FiveUnitsEscaped", R"("\u00e9\n\"\\x")", u"\u00E9\n\"\\x"},
        {"SurrogatePairAndTwoMore",
         "\"\xF0\x9F\x98\x80"
         "ab\"",
         u"\U0001F600ab"},
        {"OneDigit", "7", u"7"},
        {"FourCharacterNumber", "-1.5", u"-1.5"},
        {"FiveCharacterNumber", "12345", u"12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = TJSONObject::ParseJSONValue(c.json);
        ASSERT_NE(root, nullptr);
        // Holds for the number rows too: a number also answers `asString`, and its value is its
        // source text.
        ASSERT_NE(root->asString(), nullptr);
        EXPECT_EQ(root->asString()->value(), c.value);

        const std::string nestedJson = "[" + c.json + ",{\"k\":" + c.json + "}]";
        const auto nested = TJSONObject::ParseJSONValue(nestedJson);
        ASSERT_NE(nested, nullptr);
        const TJSONArray& array = *nested->asArray();
        EXPECT_EQ(array.Get(0)->asString()->value(), c.value);
        EXPECT_EQ(array.Get(1)->asObject()->Get(0)->JsonValue()->asString()->value(), c.value);
        // Looks the member up by name, where the line above reaches it by index; both must lead to
        // the same text.
        EXPECT_EQ(array.Get(1)->asObject()->getValue(u"k")->asString()->value(), c.value);
        // Only strings can be member names, so the number rows skip this part. The lookup uses the
        // decoded name, and the empty string counts as a name like the others.
        if (root->kind() == halvo::json::TJSONKind::String) {
            const auto named = TJSONObject::ParseJSONValue("{" + c.json + ":1}");
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->asObject()->Get(0)->JsonString()->value(), c.value);
            EXPECT_NE(named->asObject()->getValue(c.value), nullptr);
        }
    }
}

// Each value and each name costs one 16-byte record, containers included, so "[1,2,3]" is 4 values
// and 64 bytes. Text longer than four units adds its UTF-16 size rounded up: the eight digits of
// 12345678 take exactly 16 bytes. Whitespace adds nothing, and an empty text costs 0.
TEST(JsonModelCost, CountsValuesNamesAndTextOutsideRecords) {
    const struct {
        const char* name;
        std::string json;
        std::uint64_t values;
        std::uint64_t names;
        std::uint64_t modelBytes;
    } cases[] = {
        {"Empty", "", 0, 0, 0},
        {"OneDigitNumbers", "[1,2,3]", 4, 0, 4 * 16},
        {"SpacedLiterals", "[ true , false , null ]", 4, 0, 4 * 16},
        // "abcde" takes 10 bytes of UTF-16, rounded to 16.
        {"MemberWithLongText", R"({"a":"abcde"})", 2, 1, 3 * 16 + 16},
        {"NameBeforeSpacedColon", "{\"a\" : 12345678}", 2, 1, 3 * 16 + 16},
        {"EscapedQuoteDoesNotEndTheString", R"(["a\"b\"c"])", 2, 0, 2 * 16 + 16},
        {"NestedEmptyContainers", "[[],{}]", 3, 0, 3 * 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const halvo::json::TJSONModelCost cost = halvo::json::estimateModelCost(c.json);
        EXPECT_EQ(cost.values, c.values);
        EXPECT_EQ(cost.names, c.names);
        EXPECT_EQ(cost.modelBytes, c.modelBytes);
        // The peak adds a second 16-byte record for each value and name to the finished model. For
        // `{"a":"abcde"}` that is 64 + (2 + 1) * 16 = 112.
        EXPECT_EQ(cost.peakBytes, c.modelBytes + (c.values + c.names) * 16);
    }
}

// This check knows only the text's size, so its two answers differ in strength. False means that
// no text of that size can pass the budget; true means only that one might, and the exact estimate
// has to decide.
TEST(JsonModelCost, SizeAloneClearsOnlyTextsThatCannotPassTheBudget) {
    EXPECT_FALSE(halvo::json::mayExceedBudget(0, 64));
    EXPECT_TRUE(halvo::json::mayExceedBudget(1, 64));
    EXPECT_FALSE(halvo::json::mayExceedBudget(1'000, 1'000'000));
    EXPECT_TRUE(halvo::json::mayExceedBudget(1'000'000, 1'000'000));
    // A size this large times any per-byte cost above 1 does not fit in 64 bits. A wrapped product
    // could come out small and wrongly clear the text.
    EXPECT_TRUE(halvo::json::mayExceedBudget(UINT64_MAX, UINT64_MAX - 1));
    // The most a byte can cost: a text of one-byte values and commas, each value a record on
    // the parse's stack and one in the model.
    std::string dense = "[";
    for (int i = 0; i < 1000; ++i)
        dense.append(i ? ",[]" : "[]");
    dense.append("]");
    // The text is 3001 bytes: 1000 pairs of brackets, 999 commas and the outer pair. With 1001
    // values the model takes 16016 bytes and the peak 32032, so the size check must not clear it
    // against that figure.
    const halvo::json::TJSONModelCost cost = halvo::json::estimateModelCost(dense);
    EXPECT_TRUE(halvo::json::mayExceedBudget(dense.size(), cost.peakBytes));
}

// A budget below the estimated peak refuses the text before anything is built, and says so; at
// the peak it parses.
TEST(JsonParser, MemoryBudgetRefusesATextWhoseModelWouldPassIt) {
    const std::string json = R"({"items":[1,2,3,"abcdefgh"]})";
    // Six values and one name make 7 records, 112 bytes. "items" and "abcdefgh" add 16 bytes each,
    // giving a model of 144, and the second set of records brings the peak to 256. The budgets
    // tried below are thus 255 and 256.
    const halvo::json::TJSONModelCost cost = halvo::json::estimateModelCost(json);
    ASSERT_EQ(cost.values, 6u);
    // Both whitespace modes must apply the budget, with the same estimate and the same message.
    for (const bool documentMode : {false, true}) {
        SCOPED_TRACE(documentMode);
        halvo::json::TJSONParseError error;
        halvo::json::TJSONParseOptions options;
        options.skipDocumentWhitespace = documentMode;
        options.error = &error;
        options.memoryBudget = cost.peakBytes - 1;
        halvo::json::TJSONParseReport report;
        EXPECT_EQ(TJSONObject::ParseJSONValue(json, options, &report), nullptr);
        EXPECT_TRUE(report.overBudget);
        // The estimate is handed back even though the text was refused, so a caller can tell how
        // large the model would have been.
        EXPECT_EQ(report.cost.values, 6u);
        EXPECT_STREQ(error.expected, "a text whose model fits in the memory budget");

        options.memoryBudget = cost.peakBytes;
        // Clears the flag left by the refusal, so the check below reads what this second parse
        // reported.
        report = {};
        EXPECT_NE(TJSONObject::ParseJSONValue(json, options, &report), nullptr);
        EXPECT_FALSE(report.overBudget);
    }
}

// Only whitespace that RFC 8259 would refuse where it stands counts as beyond it.
TEST(JsonParser, ReportsWhitespaceBeyondRfc) {
    // What follows the gap decides. In "[0 ,12\t]" a comma or bracket comes next, so the number
    // had already ended and RFC 8259 allows the gap. In "[1 2]" another digit follows, so the gap
    // was inside a number. Characters such as the vertical tab count as beyond the RFC wherever
    // they are skipped.
    const struct {
        const char* name;
        std::string json;
        bool beyond;
    } cases[] = {
        {"None", "[1,2]", false},
        {"RfcBetweenTokens", " {\"a\" :\t[ 1 ,\r\n2 ] }\n", false},
        {"AfterANumber", "[0 ,12\t]", false},
        {"AfterALiteral", "[true ,null ]", false},
        {"InsideANumber", "[1 2]", true},
        {"AfterAMinus", "-\t1", true},
        {"BeforeAFraction", "0 .5", true},
        {"InsideALiteral", "[fa lse]", true},
        {"VerticalTab", "[1,\v2]", true},
        {"FormFeed", "\f1", true},
        {"NoBreakSpace",
         "[1,\xC2\xA0"
         "2]",
         true},
        {"IdeographicSpace",
         "\xE3\x80\x80"
         "1",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        halvo::json::TJSONParseReport report;
        ASSERT_NE(TJSONObject::ParseJSONValue(c.json, documentWhitespace(), &report), nullptr);
        EXPECT_EQ(report.skippedBeyondRfc, c.beyond);
        // Ties the flag to the other mode: a text that needed nothing beyond the RFC must also
        // parse with `allowWhitespace`, and one that did must be refused there.
        EXPECT_EQ(TJSONObject::ParseJSONValue(c.json, lenient()) != nullptr, !c.beyond);
    }
}

// The root container's records may stay where the parse put them (the arena takes that buffer)
// or be copied like every other container's; either way the tree reads the same, and a text
// refused after its root closed frees whatever was made (LeakSanitizer sees the rest).
TEST(JsonParser, RootRecordsReadTheSameWhereverTheyEndUp) {
    // Gives "0,1,2" for a count of 3, so the last element of a long list is its count minus one.
    const auto numbers = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out.append(i ? "," : "").append(std::to_string(i));
        return out;
    };
    const std::string many = numbers(100'000);
    const struct {
        const char* name;
        std::string json;
        bool parses;
        std::size_t rootCount;
        std::u16string lastText; // of the root's last child
    } cases[] = {
        {"LongRootArray", "[" + many + "]", true, 100'000, u"99999"},
        {"LongRootObject",
         [] {
             std::string out = "{";
             for (int i = 0; i < 50'000; ++i)
                 out.append(i ? ",\"k" : "\"k").append(std::to_string(i)).append("\":[]");
             return out.append("}");
         }(),
         true, 50'000, u"[]"},
        {"LongArrayInsideTheRoot", "{\"a\":[" + many + "],\"b\":7}", true, 2, u"7"},
        // The root holds two records, much less than its long first child held.
        {"FewRootRecordsAfterALongChild", "[[" + many + "],1]", true, 2, u"1"},
        {"TextAfterTheRootCloses", "[" + many + "] x", false, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = TJSONObject::ParseJSONValue(c.json, lenient());
        // The row with text after the root is meant to give null. Its space is allowed by these
        // options, so the `x` is what refuses it, once all 100000 elements have been read.
        ASSERT_EQ(root != nullptr, c.parses);
        if (!root)
            continue;
        if (const TJSONArray* array = root->asArray()) {
            ASSERT_EQ(static_cast<std::size_t>(array->Size()), c.rootCount);
            EXPECT_EQ(array->Get(array->Size() - 1)->ToString(), c.lastText);
            // A root count of 2 stands for the row whose first child is the long inner array; the
            // other root array starts with the number 0. A new array row with two children has to
            // start with an array as well, or this line needs another test.
            EXPECT_EQ(array->Get(0)->kind(), c.rootCount == 2 ? halvo::json::TJSONKind::Array
                                                              : halvo::json::TJSONKind::Number);
        } else {
            const TJSONObject& object = *root->asObject();
            ASSERT_EQ(static_cast<std::size_t>(object.Size()), c.rootCount);
            EXPECT_EQ(object.Get(object.Size() - 1)->JsonValue()->ToString(), c.lastText);
        }
        // Works because the texts that parse here are pure ASCII with no whitespace and no
        // escapes, so one byte of input gives one unit of output. A row with a space or an escape
        // would break the equality.
        EXPECT_EQ(root->ToString().size(), c.json.size());
    }
}

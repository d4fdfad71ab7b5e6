/*
 * Pins the conversions between UTF-8, UTF-16 and Latin-1, the repair of ill-formed UTF-8, and the
 * functions that walk or compare text by code point. Tables with results worked out by hand cover
 * the edges, while long generated inputs are compared with ICU, which serves as a second opinion
 * in both directions. The helpers toUtf16 and toUtf8 call the converters that write to a caller's
 * buffer; the overloads that return a string are checked beside them. One policy runs through it
 * all: a byte order mark is text, and what is ill-formed becomes U+FFFD.
 */
#include "halvo/text/utf.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <vector>

namespace halvo::text {
namespace {

// Converts in a block of exactly the room the contract asks for, so that ASan sees any write
// beyond it (the ASCII paths write whole blocks of 16 units or 8 bytes).
std::u16string toUtf16(std::string_view bytes) {
    const std::size_t room = utf16Capacity(bytes);
    const auto block = std::make_unique<char16_t[]>(room);
    // The count that the converter returns sets the length of the string, not the room, which may
    // be larger than the text.
    return {block.get(), utf8ToUtf16(bytes, block.get())};
}

std::string toUtf8(std::u16string_view text) {
    const std::size_t room = utf8Capacity(text);
    const auto block = std::make_unique<char[]>(room);
    return {block.get(), utf16ToUtf8(text, block.get())};
}

// ICU's reading, the reference for the policy: both follow Unicode's maximal subparts.
std::u16string icuUtf16(std::string_view bytes) {
    // One byte never gives more than one unit: four bytes make at most a pair, and a bad byte
    // makes one U+FFFD. The extra unit leaves room for the NUL that ICU appends, and keeps the
    // buffer from being empty for empty input.
    std::u16string out(bytes.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in functions
    // that return void.
    EXPECT_TRUE(U_SUCCESS(status));
    // ICU's length leaves out the terminating NUL, so this cuts it off together with the unused
    // room.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string icuUtf8(std::u16string_view text) {
    // Three bytes a unit are enough: U+0800 to U+FFFF take three, a lone surrogate becomes the
    // three bytes of U+FFFD, and a pair takes four for its two units.
    std::string out(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

struct Utf8Case {
    const char* name;
    std::string_view bytes;
    std::u16string_view text; // its UTF-16
    // Number of bytes before the first ill-formed sequence; it equals the size of bytes when all
    // of them are well formed.
    std::size_t wellFormedPrefix;
};

TEST(Utf8ToUtf16, EachMaximalSubpartOfAnIllFormedSequenceIsOneReplacementCharacter) {
    // A maximal subpart is the longest start of a sequence that could still have become valid. E2
    // 82 before "A" is one such start and gives one U+FFFD. ED A0 80 gives three, because after ED
    // only 80 to 9F may follow: ED stands alone, and A0 and 80 are then stray trail bytes. The
    // standard's example splits as 61, F1 80 80, E1 80, C2, 62, 80, 63, 80, BF, 64. Literals are
    // broken wherever the next character is a hex digit that \x would swallow.
    const Utf8Case cases[] = {
        {"OneOfEachLength", "a\xD8\xB3\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u0633\u20AC\U0001F600",
         10},
        {"TheEndsOfEachRange",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"
         "\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF", 25},
        {"LongAsciiRunAroundATwoByteSequence",
         "0123456789abcdef0123\xD9\xB1"
         "456789abcdef0123456789",
         u"0123456789abcdef0123\u0671456789abcdef0123456789", 44},
        {"ByteOrderMarkIsText", "\xEF\xBB\xBFx", u"\uFEFFx", 4},
        {"ReversedByteOrderMarkIsText", "\xEF\xBF\xBEx", u"\uFFFEx", 4},
        {"ReplacementCharacterItselfIsWellFormed", "\xEF\xBF\xBD", u"\uFFFD", 3},
        {"OverlongTwoByteForm", "ab\xC0\xAF", u"ab\uFFFD\uFFFD", 2},
        {"OverlongThreeByteForm", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD", 0},
        {"OverlongFourByteForm", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
        {"EncodedSurrogate", "a\xED\xA0\x80", u"a\uFFFD\uFFFD\uFFFD", 1},
        {"BeyondU10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
        {"LeadByteThatNeverLeads", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
        {"LoneTrailByte", "a\x80", u"a\uFFFD", 1},
        {"MissingTrailByte",
         "\xE2\x82"
         "A",
         u"\uFFFDA", 0},
        {"CutOffByTheEnd", "x\xF0\x9F\x98", u"x\uFFFD", 1},
        // The example of the Unicode Standard's chapter 3 (table 3-8).
        {"StandardsExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", 1},
        {"IllFormedAfterALongAsciiRun", "0123456789abcdef0123456789\xC0",
         u"0123456789abcdef0123456789\uFFFD", 26},
        {"IllFormedInsideASixteenByteBlock",
         "0123456789\xFF"
         "bcdef0123456789",
         u"0123456789\uFFFDbcdef0123456789", 10},
        {"Empty", "", u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf16(c.bytes), c.text);
        EXPECT_EQ(utf8ToUtf16(c.bytes), c.text);
        EXPECT_EQ(icuUtf16(c.bytes), c.text);
        EXPECT_EQ(wellFormedUtf8Prefix(c.bytes), c.wellFormedPrefix);
        // For the row "ab\xC0\xAF" the prefix is 2 and the size 4, so the text is not well formed.
        EXPECT_EQ(isWellFormedUtf8(c.bytes), c.wellFormedPrefix == c.bytes.size());
        // Repair gives the UTF-8 of what decoding reads.
        EXPECT_EQ(repairedUtf8(c.bytes), icuUtf8(c.text));
        std::string inPlace(c.bytes);
        // The return value tells whether anything had to be repaired. The row that already holds
        // EF BF BD must give false, since a replacement character in the input is valid text.
        EXPECT_EQ(repairUtf8(inPlace), c.wellFormedPrefix != c.bytes.size());
        EXPECT_EQ(inPlace, icuUtf8(c.text));
    }
}

// Bytes drawn from an alphabet of whole and broken sequences, at every position relative to
// the 16-byte steps of the ASCII path.
std::string mixedBytes(unsigned seed, std::size_t pieces) {
    // Neighbouring pieces can join: E2 82 followed by 80 makes a whole character, while followed
    // by "a" it stays broken. The last piece has 17 characters, one more than a 16-byte step, so
    // it shifts whatever comes after it against the steps.
    const std::string_view alphabet[] = {"a",
                                         "\"",
                                         "\x7F",
                                         "\xD8\xB3",
                                         "\xE2\x82",
                                         "\xE2\x82\xAC",
                                         "\xF0\x9F\x98\x80",
                                         "\xF0\x9F",
                                         "\x80",
                                         "\xC0",
                                         "\xED\xA0\x80",
                                         "\xEF\xBB\xBF",
                                         "0123456789abcdef0"};
    std::string out;
    unsigned state = seed;
    for (std::size_t i = 0; i < pieces; ++i) {
        // A linear congruential generator with a fixed seed gives the same bytes on every run, so
        // a failure can be repeated. Unsigned overflow wraps by definition, and the index comes
        // from the upper bits because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        out += alphabet[(state >> 16) % std::size(alphabet)];
    }
    return out;
}

TEST(Utf8ToUtf16, LongMixedBytesReadAsIcuReadsThem) {
    const std::string bytes = mixedBytes(12345, 100000);
    const std::u16string expected = icuUtf16(bytes);
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both long strings.
    EXPECT_TRUE(toUtf16(bytes) == expected);
    EXPECT_TRUE(repairedUtf8(bytes) == icuUtf8(expected));
}

std::u16string units(std::initializer_list<char16_t> list) {
    return std::u16string(list);
}

TEST(Utf16ToUtf8, GivesUtf8WithLoneSurrogatesAsReplacementCharacters) {
    // The ASCII rows differ in length to end before, at and after a block step, and the Persian
    // letter is placed as the fourth and the eighth unit to stop a block at its last places. In
    // TwoHighsThenLow the first D800 has no partner and becomes EF BF BD, while D801 DC01 still
    // pair up as U+10401: seven bytes in all.
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"Empty", u""},
        {"OneAscii", u"a"},
        {"ThreeAscii", u"abc"},
        {"FourAscii", u"abcd"},
        {"FiveAscii", u"abcde"},
        {"NineAscii", u"{\"p\":\"1\"}"},
        {"SeventeenAscii", u"0123456789abcdefg"},
        {"TwoByte", units({0x00E9, 0x07FF})},
        {"ThreeByte", units({0x0800, 0x20AC, 0xFFFF})},
        {"ByteOrderMarks", units({0xFEFF, 0xFFFE})},
        {"PersianBetweenAscii", u"{\"t\":\"\u06F1\u06F4\u06F0\u06F1\"}"},
        {"NonAsciiAtTheFourthUnit", units({'a', 'b', 'c', 0x06CC, 'd', 'e', 'f', 'g'})},
        {"NonAsciiAtTheEighthUnit", units({'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x06CC, 'h'})},
        {"SurrogatePair", units({0xD83D, 0xDE00})},
        {"PairAfterThreeAscii", units({'a', 'b', 'c', 0xD83D, 0xDE00, 'd'})},
        {"LoneHighAtTheEnd", units({'a', 0xD800})},
        {"LoneHighBeforeAscii", units({0xD800, 'b', 'c', 'd', 'e'})},
        {"LoneLow", units({'a', 0xDC00, 'b'})},
        {"TwoHighsThenLow", units({0xD800, 0xD801, 0xDC01})},
        {"LowThenHigh", units({0xDC00, 0xD800})},
        {"OnlyLoneSurrogates", units({0xDFFF, 0xDBFF, 0xD800})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected bytes come from ICU, so a new row needs only its input.
        EXPECT_EQ(toUtf8(c.text), icuUtf8(c.text));
        EXPECT_EQ(utf16ToUtf8(c.text), icuUtf8(c.text));
    }
}

TEST(Utf16ToUtf8, LoneSurrogateBytesAreThoseOfTheReplacementCharacter) {
    EXPECT_EQ(toUtf8(units({'a', 0xD800, 'b'})), "a\xEF\xBF\xBD"
                                                 "b");
    EXPECT_EQ(toUtf8(units({0xDC00})), "\xEF\xBF\xBD");
    // Lone surrogates are the dearest input, three bytes for one unit. Three of them give nine
    // bytes and fill the capacity exactly, so a smaller capacity would let the converter write
    // past its block.
    const std::u16string worst = units({0xDC00, 0xDC00, 0xDC00});
    EXPECT_EQ(toUtf8(worst).size(), utf8Capacity(worst));
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf16ToUtf8, LongMixedTextMatchesIcu) {
    // Every kind of unit at every position relative to the eight-unit steps of the ASCII path.
    const char16_t alphabet[] = {'a',    '"',    0x7F,   0x80,   0x06F4,
                                 0x0800, 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
    // High and low surrogates are drawn singly, so pairs, reversed pairs and lone halves all come
    // about through which units happen to stand side by side.
    std::u16string text;
    unsigned state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        text += alphabet[(state >> 16) % std::size(alphabet)];
    }
    EXPECT_TRUE(toUtf8(text) == icuUtf8(text));
}

TEST(Utf16ToUtf8, WellFormedTextRoundTrips) {
    // The bytes must be repaired first: an ill-formed part would come back as EF BF BD and differ
    // from what went in.
    const std::string bytes = repairedUtf8(mixedBytes(777, 20000));
    EXPECT_TRUE(utf16ToUtf8(utf8ToUtf16(bytes)) == bytes);
}

TEST(Latin1, EachByteIsTheCodePointOfItsValue) {
    std::string bytes;
    std::u16string expected;
    for (int i = 0; i < 2 * 256 + 7; ++i) { // more than a whole number of 16-byte blocks
        bytes += static_cast<char>(i & 0xFF);
        // The unit is taken from i and not from the char just appended, because char may be
        // signed: byte 0x80 would then widen to 0xFF80 instead of 0x0080.
        expected += static_cast<char16_t>(i & 0xFF);
    }
    // Every Latin-1 byte gives exactly one unit, so the byte count is the room that is needed.
    std::u16string text(bytes.size(), u'\0');
    widenLatin1(bytes, text.data());
    EXPECT_EQ(text, expected);
    EXPECT_EQ(latin1ToUtf16(bytes), expected);
    EXPECT_EQ(latin1ToUtf8(bytes), icuUtf8(expected));
    // D8 B3 would be one Arabic letter in UTF-8, but Latin-1 reads two characters, U+00D8 and
    // U+00B3, and each takes two bytes in the result.
    EXPECT_EQ(latin1ToUtf8("HTTP/1.1 200 \xD8\xB3"), "HTTP/1.1 200 \xC3\x98\xC2\xB3");
}

} // namespace
} // namespace halvo::text

namespace {

// One code point at a time gives the same bytes as the string converter, and the same policy
// for a surrogate code point.
TEST(AppendUtf8, OneCodePointAsTheStringConverterWritesIt) {
    // Both sides of each change in length are here: 7F and 80, 7FF and 800, FFFF and 10000. The
    // last two points are surrogates, which must be written as EF BF BD and not as three bytes of
    // their own.
    const char32_t points[] = {0x00,   0x41,   0x7F,    0x80,    0x7FF,    0x800,  0xFEFF,
                               0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0xD800, 0xDFFF};
    for (const char32_t cp : points) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        std::string one;
        halvo::text::appendUtf8(one, cp);
        std::u16string units;
        halvo::text::appendUtf16(units, cp);
        EXPECT_EQ(one, halvo::text::utf16ToUtf8(units));
    }
}

} // namespace

namespace halvo::text {
namespace {

struct Utf16CodePointCase {
    const char* name;
    std::u16string units;
    std::vector<char32_t> codePoints;
};

// A pair gives its code point; a surrogate without its partner comes back as itself; U+FEFF
// and U+FFFE are characters like any other.
TEST(NextCodePoint, Utf16PairsLoneSurrogatesAndByteOrderMarks) {
    // Whatever cannot pair is handed back as its own value, not as U+FFFD; this differs from the
    // UTF-8 side, where bad input reads as U+FFFD.
    const Utf16CodePointCase cases[] = {
        {"Empty", u"", {}},
        {"Ascii", u"a\t", {0x61, 0x09}},
        {"Pair", u"\xD83D\xDE00", {0x1F600}},
        {"LoneHigh",
         u"\xD83D"
         u"a",
         {0xD83D, 0x61}},
        {"LoneLowFirst", u"\xDE00\xD83D", {0xDE00, 0xD83D}},
        {"HighAtEnd", u"a\xDBFF", {0x61, 0xDBFF}},
        {"ReversedPair", u"\xDC00\xD800", {0xDC00, 0xD800}},
        {"ByteOrderMarks", u"\uFEFF\uFFFE", {0xFEFF, 0xFFFE}},
        {"IdeographicSpaceAndNoBreakSpace", u"\u3000\u00A0", {0x3000, 0xA0}},
    };
    for (const Utf16CodePointCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char32_t> got;
        // The loop has no step of its own: nextCodePoint moves i past what it read, two units for
        // a pair and one otherwise. Were it to leave i in place, the loop would never end.
        for (std::size_t i = 0; i < c.units.size();)
            got.push_back(nextCodePoint(c.units, i));
        EXPECT_EQ(got, c.codePoints);
        // The count is of code points, so D83D DE00 is one while the lone units DE00 D83D are two.
        EXPECT_EQ(codePointCount(c.units), c.codePoints.size());
    }
}

struct Utf8CodePointCase {
    const char* name;
    std::string bytes;
    std::vector<char32_t> codePoints;
};

TEST(NextCodePoint, Utf8ByThePolicyForBadInput) {
    // Here the rows follow the maximal subparts that whole-string decoding uses: the cut-off E3 80
    // is one U+FFFD, and in the row with a space after it the space is not swallowed.
    const Utf8CodePointCase cases[] = {
        {"Ascii", "a\r", {0x61, 0x0D}},
        {"ByteOrderMark", "\xEF\xBB\xBF", {0xFEFF}},
        {"NoBreakSpace", "\xC2\xA0", {0xA0}},
        {"FourBytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"SurrogateBytesAreThreeSubparts", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"TruncatedIsOne", "\xE3\x80", {0xFFFD}},
        {"TruncatedThenAscii", "\xE3\x80 ", {0xFFFD, 0x20}},
        {"LoneContinuation", "\x80", {0xFFFD}},
    };
    for (const Utf8CodePointCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char32_t> got;
        // The index counts bytes here and moves on by one to four of them, or by the length of the
        // ill-formed part.
        for (std::size_t i = 0; i < c.bytes.size();)
            got.push_back(nextCodePoint(std::string_view(c.bytes), i));
        EXPECT_EQ(got, c.codePoints);
    }
}

TEST(CompareCodePoints, OrdersByCodePointNotByUnit) {
    struct Case {
        const char* name;
        std::u16string a;
        std::u16string b;
        int expected;
    };
    // Unit order and code point order disagree where surrogates meet U+E000 to U+FFFF: the unit
    // D800 is below E000, yet the pair D800 DC00 is U+10000 and above it. A lone surrogate has no
    // pair to stand for and is ordered by its own value.
    const Case cases[] = {
        {"Equal", u"ab", u"ab", 0},
        {"Prefix", u"a", u"ab", -1},
        {"Longer", u"ab", u"a", 1},
        // U+10000 (D800 DC00) is above U+FFFD although its first unit is below it.
        {"SupplementaryAbovePrivateUse", u"\xD800\xDC00", u"\uFFFD", 1},
        {"PrivateUseBelowSupplementary", u"\uE000", u"\xD800\xDC00", -1},
        {"LoneSurrogateByItsValue", u"\xD800", u"\uE000", -1},
        {"LoneSurrogateBelowItsPair", u"\xD800", u"\xD800\xDC00", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compareCodePoints(c.a, c.b), c.expected);
        // Swapping the arguments must flip the sign, so the result is exactly -1, 0 or 1 from both
        // sides.
        EXPECT_EQ(compareCodePoints(c.b, c.a), -c.expected);
    }
}

TEST(DecodesTo, Utf8AgainstTheUnitsItGives) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string units;
        bool expected;
    };
    // The answer is that of decoding and then comparing, so C0 equals U+FFFD in the text. ED A0 80
    // reads as three U+FFFD and never as D800. For HalfAPair the bytes give two units while the
    // text ends after the first, which must count as a difference.
    const Case cases[] = {
        {"BothEmpty", "", u"", true},
        {"Ascii", "abc", u"abc", true},
        {"ByteOrderMarkKept",
         "\xEF\xBB\xBF"
         "a",
         u"\uFEFFa", true},
        {"ByteOrderMarkNotDropped",
         "\xEF\xBB\xBF"
         "a",
         u"a", false},
        {"Pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
        {"IllFormedIsReplacement", "a\xC0", u"a\uFFFD", true},
        {"SurrogateBytesAreNoSurrogate", "\xED\xA0\x80", u"\xD800", false},
        {"ShorterText", "ab", u"a", false},
        {"LongerText", "a", u"ab", false},
        {"HalfAPair", "\xF0\x9F\x98\x80", u"\xD83D", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodesTo(c.utf8, c.units), c.expected);
    }
}

// Two byte strings are alike when they decode to one text, whatever bytes the ill-formed
// parts are made of; the cut where they first differ must not split a sequence.
TEST(DecodeAlike, ByTheTextTheyGive) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        bool expected;
    };
    // DifferInTrailByte shows why the cut matters: E3 80 80 and E3 80 81 first differ in the third
    // byte. Read from there, both would be stray trail bytes and so both U+FFFD, which would call
    // two different characters alike. With four trail bytes there is no lead byte to go back to,
    // and each remains a U+FFFD of its own.
    const Case cases[] = {
        {"Same", "abc", "abc", true},
        {"Different", "abc", "abd", false},
        {"Prefix", "ab", "abc", false},
        {"OtherIllFormedByte", "a\xC0", "a\xFF", true},
        {"IllFormedAndReplacement", "a\xC0", "a\xEF\xBF\xBD", true},
        {"TwoSubpartsAndOne", "\xE3\x80\x80\x80", "\xE3\x80\x80\xBF", true},
        {"DifferInTrailByte", "\xE3\x80\x80", "\xE3\x80\x81", false},
        {"TruncatedAgainstWhole", "\xE3\x80", "\xE3\x80\x80", false},
        {"FourTrailBytes", "a\x80\x80\x80\x80", "a\x80\x80\x80\xBF", true},
        {"SurrogateBytesAreThreeReplacements", "\xED\xA0\x80", "\xC0\xC0\xC0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeAlike(c.a, c.b), c.expected);
        // The relation is symmetric, so each row is checked in both orders.
        EXPECT_EQ(decodeAlike(c.b, c.a), c.expected);
    }
}

} // namespace
} // namespace halvo::text

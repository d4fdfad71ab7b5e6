#include "halvo/text/json_whitespace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvo::text {
namespace {

struct CodePointCase {
    const char* name;
    char32_t cp;
    bool json;
    bool document;
};

// The edges of both sets, and the code points that look like them but are none.
constexpr CodePointCase kCodePoints[] = {
    {"NUL", 0x0000, false, false},
    {"BeforeTab", 0x0008, false, false},
    {"Tab", 0x0009, true, true},
    {"LineFeed", 0x000A, true, true},
    {"VerticalTab", 0x000B, false, true},
    {"FormFeed", 0x000C, false, true},
    {"CarriageReturn", 0x000D, true, true},
    {"AfterCarriageReturn", 0x000E, false, false},
    {"UnitSeparator", 0x001F, false, false},
    {"Space", 0x0020, true, true},
    {"ExclamationMark", 0x0021, false, false},
    {"NextLine", 0x0085, false, true},
    {"NoBreakSpace", 0x00A0, false, true},
    {"LatinSmallYWithDiaeresis", 0x00FF, false, false},
    {"OghamSpaceMark", 0x1680, false, true},
    {"MongolianVowelSeparator", 0x180E, false, false},
    {"EnQuad", 0x2000, false, true},
    {"HairSpace", 0x200A, false, true},
    {"ZeroWidthSpace", 0x200B, false, false},
    {"LineSeparator", 0x2028, false, true},
    {"ParagraphSeparator", 0x2029, false, true},
    {"NarrowNoBreakSpace", 0x202F, false, true},
    {"MediumMathematicalSpace", 0x205F, false, true},
    {"WordJoiner", 0x2060, false, false},
    {"IdeographicSpace", 0x3000, false, true},
    {"ByteOrderMark", 0xFEFF, false, false},
    {"ReversedByteOrderMark", 0xFFFE, false, false},
    {"HighSurrogate", 0xD800, false, false},
    {"LowSurrogate", 0xDFFF, false, false},
    {"IdeographicSpacePlusPlane", 0x13000, false, false},
};

TEST(JsonWhitespace, EachCodePointByBothSets) {
    for (const CodePointCase& c : kCodePoints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isJsonWhitespace(c.cp), c.json);
        EXPECT_EQ(isDocumentWhitespace(c.cp), c.document);
        // A UTF-16 unit of the same value asks the same.
        if (c.cp <= 0xFFFF) {
            EXPECT_EQ(isDocumentWhitespace(static_cast<char16_t>(c.cp)), c.document);
        }
    }
}

struct BytesCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t length; // of the document's whitespace at the first byte
};

const BytesCase kBytes[] = {
    {"Tab", {0x09}, 1},
    {"CarriageReturn", {0x0D}, 1},
    {"Space", {0x20}, 1},
    {"Letter", {0x61}, 0},
    {"NextLine", {0xC2, 0x85}, 2},
    {"NoBreakSpace", {0xC2, 0xA0}, 2},
    {"NoBreakSpaceCut", {0xC2}, 0},
    {"CopyrightSign", {0xC2, 0xA9}, 0},
    {"OghamSpaceMark", {0xE1, 0x9A, 0x80}, 3},
    {"EnQuad", {0xE2, 0x80, 0x80}, 3},
    {"HairSpace", {0xE2, 0x80, 0x8A}, 3},
    {"ZeroWidthSpace", {0xE2, 0x80, 0x8B}, 0},
    {"LineSeparator", {0xE2, 0x80, 0xA8}, 3},
    {"ParagraphSeparator", {0xE2, 0x80, 0xA9}, 3},
    {"NarrowNoBreakSpace", {0xE2, 0x80, 0xAF}, 3},
    {"MediumMathematicalSpace", {0xE2, 0x81, 0x9F}, 3},
    {"IdeographicSpace", {0xE3, 0x80, 0x80}, 3},
    {"IdeographicSpaceCut", {0xE3, 0x80}, 0},
    {"ByteOrderMark", {0xEF, 0xBB, 0xBF}, 0},
    {"LoneSurrogateBytes", {0xED, 0xA0, 0x80}, 0},
    {"ContinuationByte", {0x80}, 0},
};

TEST(JsonWhitespace, DocumentWhitespaceLengthInUtf8) {
    for (const BytesCase& c : kBytes) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* p = c.bytes.data();
        EXPECT_EQ(documentWhitespaceLength(p, p + c.bytes.size()), c.length);
        // The quick test never says no where the whitespace starts.
        if (c.length != 0) {
            EXPECT_TRUE(mayStartDocumentWhitespace(c.bytes[0]));
        }
        EXPECT_EQ(isDocumentWhitespaceByte(c.bytes[0]), c.length == 1);
    }
}

// The UTF-8 and the code point forms are one set: every code point of the BMP, encoded, is
// the document's whitespace in UTF-8 exactly when it is one as a code point.
TEST(JsonWhitespace, Utf8FormAndCodePointFormAgreeOverTheBmp) {
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::uint8_t b[3];
        std::size_t n;
        if (cp < 0x80) {
            b[0] = static_cast<std::uint8_t>(cp);
            n = 1;
        } else if (cp < 0x800) {
            b[0] = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
            b[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            n = 2;
        } else {
            b[0] = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
            b[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            b[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            n = 3;
        }
        const std::size_t length = documentWhitespaceLength(b, b + n);
        ASSERT_EQ(length != 0, isDocumentWhitespace(cp))
            << std::hex << "U+" << static_cast<unsigned>(cp);
        if (length != 0) {
            ASSERT_EQ(length, n) << std::hex << "U+" << static_cast<unsigned>(cp);
        }
        if (isDocumentWhitespace(cp)) {
            ASSERT_TRUE(mayStartDocumentWhitespace(b[0]))
                << std::hex << "U+" << static_cast<unsigned>(cp);
        }
    }
}

} // namespace
} // namespace halvo::text

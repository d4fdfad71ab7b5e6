/*
 * Pins how invisible control characters are replaced by a bracketed abbreviation, so that text
 * whose display order they would change shows them instead. The bidirectional controls are marked
 * in both modes, C0 and C1 only in the wider one. hasMarkedControls must agree with
 * withVisibleControls on whether there is anything to mark.
 */
#include "halvo/text/visible_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace halvo::text {
namespace {

// The marks are spelled out unit by unit here: U+27E8, the name, U+27E9.
std::u16string mark(std::u16string_view name) {
    std::u16string out(1, char16_t{0x27E8});
    out += name;
    out += char16_t{0x27E9};
    return out;
}

TEST(VisibleControls, EveryBidiControlIsMarkedAndNothingElseMoves) {
    struct Case {
        const char* name;
        std::u16string input;
        std::u16string expected;
    };
    const Case cases[] = {
        {"overrideBeforePrice", u"\u202E0001", mark(u"RLO") + u"0001"},
        {"isolateAroundOverride", u"\u2066\u202E497,300\u2069",
         mark(u"LRI") + mark(u"RLO") + u"497,300" + mark(u"PDI")},
        {"arabicLetterMark", u"\u061C12", mark(u"ALM") + u"12"},
        {"marks", u"a\u200Eb\u200Fc", u"a" + mark(u"LRM") + u"b" + mark(u"RLM") + u"c"},
        {"embeddingsAndPop", u"\u202A\u202B\u202C\u202D",
         mark(u"LRE") + mark(u"RLE") + mark(u"PDF") + mark(u"LRO")},
        {"isolates", u"\u2067\u2068", mark(u"RLI") + mark(u"FSI")},
        // Persian text, its digits and separators, ZWNJ and the joiners are text, not controls.
        {"persianUntouched", u"\u0645\u062B\u0642\u0627\u0644 \u06F1\u06F2\u066C\u06F3\u200C\u200D",
         u"\u0645\u062B\u0642\u0627\u0644 \u06F1\u06F2\u066C\u06F3\u200C\u200D"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withVisibleControls(c.input, ControlMarks::Bidi), c.expected);
        // No row holds a C0 or C1 control, so the wider mode has to give the same result.
        EXPECT_EQ(withVisibleControls(c.input, ControlMarks::BidiAndC0C1), c.expected);
        // Each mark replaces its control, so a text differs from its input exactly when it held
        // one.
        EXPECT_EQ(hasMarkedControls(c.input, ControlMarks::Bidi), c.input != c.expected);
    }
}

TEST(VisibleControls, C0AndC1ControlsOnlyWhenAsked) {
    // The count of 6 is needed because the text holds a NUL as its second unit; without it the
    // string would end after "a".
    const std::u16string input = std::u16string(u"a\0b\tc\n", 6) + u"\u007F\u0085\u009F";
    // In the narrower mode even NUL and DEL pass through untouched.
    EXPECT_EQ(withVisibleControls(input, ControlMarks::Bidi), input);
    EXPECT_EQ(withVisibleControls(input, ControlMarks::BidiAndC0C1),
              u"a" + mark(u"NUL") + u"b" + mark(u"HT") + u"c" + mark(u"LF") + mark(u"DEL") +
                  mark(u"NEL") + mark(u"APC"));
    // A space, U+00A0 and the first code points past each range stay as they are.
    EXPECT_FALSE(hasMarkedControls(u" \u00A0\u00A1\u2029\u206A", ControlMarks::BidiAndC0C1));
}

TEST(VisibleControls, AbbreviationsOfTheBoundaries) {
    EXPECT_EQ(controlAbbreviation(0x00), u"NUL");
    EXPECT_EQ(controlAbbreviation(0x1F), u"US");
    EXPECT_EQ(controlAbbreviation(0x80), u"PAD");
    EXPECT_EQ(controlAbbreviation(0x202E), u"RLO");
    // An empty abbreviation says that the code point is not a control with a mark; a code point
    // beyond U+FFFF must give that too and not be cut down to 16 bits.
    EXPECT_TRUE(controlAbbreviation(0x20).empty());
    EXPECT_TRUE(controlAbbreviation(0x1F600).empty());
}

} // namespace
} // namespace halvo::text

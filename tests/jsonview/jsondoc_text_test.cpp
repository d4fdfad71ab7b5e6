#include "halvo/jsonview/jsondoc.h"

#include "halvo/text/qt_units.h"

#include <gtest/gtest.h>

namespace {

struct UnQuoteCase {
    const char* name;
    QString text;
    QString expected;
};

TEST(JsonDocText, UnQuoteDropsFirstAndLastCharacters) {
    const UnQuoteCase cases[] = {
        {"Empty", "", ""},
        {"OneCharacter", "\"", ""},
        {"TwoCharacters", "\"\"", ""},
        {"Quoted", "\"abc\"", "abc"},
        {"NotQuotesAtAll", "xaby", "ab"},
        {"PersianInside", QString::fromUtf16(u"\"\u0633\u0644\""),
         QString::fromUtf16(u"\u0633\u0644")},
    };
    for (const UnQuoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TJSONDocument::UnQuote(c.text), c.expected);
    }
}

// Each of these, standing between tokens, is whitespace and is dropped.
const char16_t kWhitespace[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0,
                                0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
// None of these is: controls outside the set, format characters, and letters.
const char16_t kNotWhitespace[] = {0x0000, 0x0008, 0x000E, 0x001F, 0x0084, 0x00AD,
                                   0x180E, 0x200B, 0x2060, 0xFEFF, 0x0627};

TEST(JsonDocText, StripNonJsonWhitespaceSet) {
    for (const char16_t c : kWhitespace) {
        SCOPED_TRACE(static_cast<int>(c));
        const QString text = QString::fromUtf16(u"[1,") + QChar(c) + QString::fromUtf16(u"2]");
        EXPECT_EQ(TJSONDocument::StripNonJson(text), QStringLiteral("[1,2]"));
    }
    for (const char16_t c : kNotWhitespace) {
        SCOPED_TRACE(static_cast<int>(c));
        const QString text = QString::fromUtf16(u"[1,") + QChar(c) + QString::fromUtf16(u"2]");
        EXPECT_EQ(TJSONDocument::StripNonJson(text), text);
    }
}

struct StripCase {
    const char* name;
    QString text;
    QString expected;
};

TEST(JsonDocText, StripNonJsonKeepsStringsWhole) {
    const StripCase cases[] = {
        {"SpacesAroundTokens", " { \"a\" :\t1 ,\r\n \"b\" : [ ] } ", "{\"a\":1,\"b\":[]}"},
        {"SpaceInsideString", "{ \"a b\" : \" x \" }", "{\"a b\":\" x \"}"},
        {"EscapedQuoteDoesNotEndString", "[ \"a\\\" b\" , \" c \" ]", "[\"a\\\" b\",\" c \"]"},
        {"EscapedBackslashBeforeQuote", "[ \"a\\\\\" , 1 ]", "[\"a\\\\\",1]"},
        {"UnclosedStringKeepsTheRest", "[ \"a , 1 ]  ", "[\"a , 1 ]  "},
        {"BackslashAtEndOfText", "\" \\", "\" \\"},
        {"OnlyWhitespace", " \t\r\n", ""},
        {"NoBreakSpaceInsideString", QString::fromUtf16(u"\"\u00A0\""),
         QString::fromUtf16(u"\"\u00A0\"")},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TJSONDocument::StripNonJson(c.text), c.expected);
    }
}

struct BytesCase {
    const char* name;
    QString text;
    std::string bytes;
};

// The bytes the document's parse reads: the stripped text in UTF-8, lone surrogates as U+FFFD;
// and the parse of the text itself, which skips the whitespace as it goes, agrees with the
// strict parse of those bytes.
TEST(JsonDocText, StrippedTextAsUtf8) {
    const BytesCase cases[] = {
        {"WhitespaceDropped", " [ 1 ,\t\"a b\" ] ", "[1,\"a b\"]"},
        {"Persian", QString::fromUtf16(u"[\"\u0633\u0644\"]"), "[\"\xD8\xB3\xD9\x84\"]"},
        {"SurrogatePair", QString::fromUtf16(u"\"\U0001F600\""), "\"\xF0\x9F\x98\x80\""},
        {"LoneHighSurrogate", QString::fromUtf16(u"\"\xD83Dx\""), "\"\xEF\xBF\xBDx\""},
        {"LoneLowSurrogate", QString::fromUtf16(u"\"\xDE00\""), "\"\xEF\xBF\xBD\""},
        {"HighSurrogateAtEnd", QString::fromUtf16(u"\xD83D"), "\xEF\xBF\xBD"},
        // Removing the space makes the two halves neighbours, and so one character.
        {"PairJoinedByRemoval", QString::fromUtf16(u"\xD83D \xDE00"), "\xF0\x9F\x98\x80"},
        {"Nul", QString(QChar(0)), std::string(1, '\0')},
        {"Empty", "", ""},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(halvo::text::utf8FromQString(TJSONDocument::StripNonJson(c.text)), c.bytes);
        const auto parsed = TJSONDocument::parseDocumentText(c.text);
        const auto strict = TJSONObject::ParseJSONValue(c.bytes);
        ASSERT_EQ(parsed == nullptr, strict == nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->ToString(), strict->ToString());
        }
    }
}

} // namespace

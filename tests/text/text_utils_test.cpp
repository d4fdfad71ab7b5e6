/*
 * Pins how text passes between QString, UTF-8 bytes and raw UTF-16 units, and how it is trimmed
 * and made ready for a tooltip. The inputs sit at the edges: byte order marks, lone surrogates,
 * ill-formed bytes, null strings and text that only looks like markup. Table tests put the row's
 * name into SCOPED_TRACE, so a failure tells which row broke and the rows after it still run.
 */
#include "halvo/text/text_utils.h"

#include <gtest/gtest.h>

namespace halvo::text {
namespace {

TEST(TrimControlsTest, RemovesCodePointsUpToSpaceAtBothEndsOnly) {
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    // Only the two ends are cut and only up to U+0020: U+00A0 and U+007F lie above that limit and
    // stay, although Unicode counts the first as a space and the second as a control.
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"blanksOnly", QStringLiteral(" \t\r\n "), QString()},
        {"twoBlanksAround", QStringLiteral("  abc  "), QStringLiteral("abc")},
        {"controlsAround", QString::fromUtf16(u"\u0001\u001fabc\u0000"), QStringLiteral("abc")},
        {"insideKept", QStringLiteral(" a b\tc "), QStringLiteral("a b\tc")},
        {"noBreakSpaceKept", QString::fromUtf16(u"\u00a0abc\u00a0"),
         QString::fromUtf16(u"\u00a0abc\u00a0")},
        {"delKept", QString::fromUtf16(u"\u007fabc"), QString::fromUtf16(u"\u007fabc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimControls(c.input), c.expected);
    }
}

} // namespace
} // namespace halvo::text

#include "halvo/text/qt_units.h"

namespace halvo::text {
namespace {

// Qt's own fromUtf8 drops a leading EF BB BF; text from the network must keep it.
TEST(QStringFromUtf8, KeepsLeadingByteOrderMarksAsCharacters) {
    EXPECT_EQ(QString::fromUtf8("\xEF\xBB\xBFx").size(), 1); // what Qt does
    const QString kept = qStringFromUtf8("\xEF\xBB\xBFx");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).unicode(), 0xFEFF);
    EXPECT_EQ(kept.at(1).unicode(), u'x');
    // EF BF BE decodes to U+FFFE, the byte order mark with its bytes swapped. It must come out as
    // one ordinary character, neither dropped nor taken as a sign to swap what follows.
    const QString reversed = qStringFromUtf8("\xEF\xBF\xBE");
    ASSERT_EQ(reversed.size(), 1);
    EXPECT_EQ(reversed.at(0).unicode(), 0xFFFE);
    // C0 can never begin a sequence, so it alone becomes U+FFFD and the "b" after it survives,
    // three units in all. The literal is split because "b" is a hex digit and would be read into
    // the \x escape.
    const QString broken = qStringFromUtf8("a\xC0"
                                           "b");
    ASSERT_EQ(broken.size(), 3);
    EXPECT_EQ(broken.at(1).unicode(), 0xFFFD);
    EXPECT_TRUE(qStringFromUtf8("").isEmpty());
}

TEST(Utf8FromQString, LoneSurrogatesBecomeReplacementCharacters) {
    const QString text = QString(QChar(0xFEFF)) + QChar(0xD800) + QChar(u'a');
    // U+FEFF gives EF BB BF and the lone D800 gives EF BF BD, the bytes of U+FFFD, as UTF-8 has no
    // form for a surrogate.
    EXPECT_EQ(utf8FromQString(text), "\xEF\xBB\xBF\xEF\xBF\xBD"
                                     "a");
}

// Qt takes a tooltip for rich text when it guesses so; those go escaped, the rest as they are.
TEST(PlainToolTipTest, EscapesOnlyWhatQtWouldTakeForMarkup) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // A "<" alone does not make markup, so "1 < 2" comes back unchanged. In escaped text the
    // ampersand is escaped too: "&amp;" turns into "&amp;amp;", so that the reader sees the five
    // characters that were given. The white-space:pre style keeps the two spaces, which rich text
    // would otherwise fold into one.
    const Case cases[] = {
        {"plain", QStringLiteral("long : \"www\""), QStringLiteral("long : \"www\"")},
        {"lessThanNoTag", QStringLiteral("1 < 2"), QStringLiteral("1 < 2")},
        {"bold", QStringLiteral("<b>x</b>"),
         QStringLiteral("<p style='white-space:pre'>&lt;b&gt;x&lt;/b&gt;</p>")},
        {"image", QStringLiteral("<img src=\"/dev/zero\">"),
         QStringLiteral("<p style='white-space:pre'>&lt;img src=&quot;/dev/zero&quot;&gt;</p>")},
        {"ampersandAndSpaces", QStringLiteral("<i>a  &amp;</i>"),
         QStringLiteral("<p style='white-space:pre'>&lt;i&gt;a  &amp;amp;&lt;/i&gt;</p>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainToolTip(c.text), c.expected);
    }
}

} // namespace
} // namespace halvo::text

namespace halvo::text {
namespace {

// The view is of the string's own units, a leading U+FEFF and a lone surrogate included.
TEST(UnitsOf, SeesEveryUnitWhereItIs) {
    const QString text = QString(QChar(0xFEFF)) + QChar(0xD800) + QChar(u'a') + QChar(0x3000);
    const std::u16string_view units = unitsOf(text);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0], u'\uFEFF');
    EXPECT_EQ(units[1], u'\xD800');
    EXPECT_EQ(units[2], u'a');
    EXPECT_EQ(units[3], u'\u3000');
    // Equal addresses prove that the view points into the string itself. It therefore holds only
    // as long as the string lives and is not changed.
    EXPECT_EQ(static_cast<const void*>(units.data()), static_cast<const void*>(text.utf16()));
    EXPECT_TRUE(unitsOf(QString()).empty());

    // The string has its length of two at once but undefined content, so both units must be
    // written before any is read.
    QString written(2, Qt::Uninitialized);
    char16_t* const out = writableUnitsOf(written);
    out[0] = u'\xDC00';
    out[1] = u'\uFFFE';
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(0).unicode(), 0xDC00);
    EXPECT_EQ(written.at(1).unicode(), 0xFFFE);
}

} // namespace
} // namespace halvo::text

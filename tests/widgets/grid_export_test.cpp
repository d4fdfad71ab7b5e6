/*
 * Checks how grid cells become tab-separated text for copying and CSV bytes for a file. Cells
 * reach both writers as a block, made either from whole rows by blockOfRows or from a selection by
 * TSelectionShape and selectedBlock, which fetches each text through a callback. The writers first
 * neutralise what a cell could do elsewhere, such as starting a formula or reversing the reading
 * order, and then fit it to their format. The tab form replaces separators inside cells with
 * spaces, while the CSV form keeps tabs and line breaks and quotes where needed.
 */
#include "halvo/widgets/grid_export.h"

#include "widgets/rates_sample.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using halvo::widgets::blockOfRows;
using halvo::widgets::csvBytes;
using halvo::widgets::selectedBlock;
using halvo::widgets::TCellRange;
using halvo::widgets::TSelectionShape;
using halvo::widgets::tsvText;

namespace {

using Rows = std::vector<std::vector<QString>>;

// The rows as the grid holds them after a fill: header row first, Persian titles and times.
Rows persianRows() {
    return {
        {"Row", "Title", "Price", "Update Time"},
        {"1", nimTitle(), "1,250,000", persianTime()},
        {"2", abshodeTitle(), "28,350,000", "10:30:05"},
    };
}

// Not QString::fromUtf16, which would drop a leading U+FEFF as a byte order mark.
QString u16(const char16_t* text) {
    // The view ends at the first NUL, so texts containing one go through units instead.
    return QStringView(text).toString();
}

QByteArray bytes(const char* text) {
    // Copies the bytes as written, with no encoding step, so expected UTF-8 can be spelled out as
    // hex escapes.
    return QByteArray(text);
}

// A text that may hold NUL.
QString units(std::u16string_view text) {
    // The length comes from the string view rather than from a search for the terminator, which is
    // what lets a NUL inside the text survive.
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

TEST(GridExport, TsvKeepsPersianTextCodePointForCodePoint) {
    const Rows rows = persianRows();
    // Written as code points because several differences are invisible on screen: the zero-width
    // non-joiner U+200C must stay, the Persian digits must not turn into ASCII, and U+0627 U+0653
    // must not be composed into U+0622.
    const QString expected =
        u16(u"Row\tTitle\tPrice\tUpdate Time\n"
            u"1\t\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]\t1,250,000\t"
            u"\u06F1\u06F4\u06F0\u06F1/\u06F1\u06F2/\u06F0\u06F4 \u06F1\u06F0:\u06F3\u06F0\n"
            u"2\t\u0627\u0653\u0628\u0634\u062F\u0647 [ abshode ]\t28,350,000\t10:30:05\n");
    EXPECT_EQ(tsvText(blockOfRows(rows)), expected);
}

// A tab or line break left in a cell would read as a new column or row when pasted. Each such
// character becomes one space, so CR LF gives two, and nothing is trimmed or quoted.
TEST(GridExport, TsvTurnsTabsAndLineBreaksInsideCellsIntoSpaces) {
    const struct {
        const char* name;
        QString cell;
        QString expected; // the line of a row of this one cell
    } cases[] = {
        {"Plain", "abc", "abc\n"},
        {"Empty", "", "\n"},
        {"Tab", "a\tb", "a b\n"},
        {"LineFeed", "a\nb", "a b\n"},
        {"CarriageReturn", "a\rb", "a b\n"},
        {"CrLfIsTwoSpaces", "a\r\nb", "a  b\n"},
        {"OnlyATab", "\t", " \n"},
        {"QuotesAndCommasStay", "say \"1,2\"", "say \"1,2\"\n"},
        {"PaddingStays", " a ", " a \n"},
        {"ByteOrderMarkStays", u16(u"\uFEFFa"), u16(u"\uFEFFa\n")},
        {"LineSeparatorStays", u16(u"a\u2028b"), u16(u"a\u2028b\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = {{c.cell}};
        EXPECT_EQ(tsvText(blockOfRows(rows)), c.expected);
    }
}

// The line feed ends rows rather than separating them, so one empty cell gives "\n" while no rows
// give an empty text. A short row is filled up to the block's width: "c" under "a", "b" becomes
// "c\t\n".
TEST(GridExport, TsvJoinsCellsWithTabsAndEndsEveryRowWithLineFeed) {
    const struct {
        const char* name;
        Rows rows;
        QString expected;
    } cases[] = {
        {"NoRows", {}, ""},
        {"OneEmptyCell", {{""}}, "\n"},
        {"EmptyCellsKeepTheirPlace", {{"a", "", "c"}, {"", "", ""}}, "a\t\tc\n\t\t\n"},
        {"ShortRowReadsEmptyPastItsEnd", {{"a", "b"}, {"c"}}, "a\tb\nc\t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tsvText(blockOfRows(c.rows)), c.expected);
    }
}

// Quotes go around a field that holds a comma, quote, CR or LF, that starts or ends with a space,
// or that starts with a tab or byte order mark. Inside them each quote is doubled, so a lone quote
// becomes four. A semicolon, an inner tab or a later U+FEFF needs none.
TEST(GridExport, CsvQuotesWhatWouldOtherwiseChangeTheField) {
    const struct {
        const char* name;
        QString cell;
        QByteArray expected; // the line of a row of this one cell
    } cases[] = {
        {"Plain", "abc", bytes("abc\r\n")},
        {"Empty", "", bytes("\r\n")},
        {"Comma", "1,250", bytes("\"1,250\"\r\n")},
        {"Quote", "say \"hi\"", bytes("\"say \"\"hi\"\"\"\r\n")},
        {"OnlyAQuote", "\"", bytes("\"\"\"\"\r\n")},
        {"CarriageReturn", "a\rb", bytes("\"a\rb\"\r\n")},
        {"LineFeed", "a\nb", bytes("\"a\nb\"\r\n")},
        {"CrLf", "a\r\nb", bytes("\"a\r\nb\"\r\n")},
        {"LeadingSpace", " a", bytes("\" a\"\r\n")},
        {"TrailingSpace", "a ", bytes("\"a \"\r\n")},
        {"OnlyASpace", " ", bytes("\" \"\r\n")},
        {"InnerSpace", "a b", bytes("a b\r\n")},
        {"LeadingTab", "\ta", bytes("\"\ta\"\r\n")},
        {"InnerTab", "a\tb", bytes("a\tb\r\n")},
        {"Semicolon", "a;b", bytes("a;b\r\n")},
        {"ByteOrderMarkFirst", u16(u"\uFEFFx"), bytes("\"\xEF\xBB\xBFx\"\r\n")},
        {"ByteOrderMarkInside", u16(u"x\uFEFF"), bytes("x\xEF\xBB\xBF\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = {{c.cell}};
        // A leading U+FEFF is the reason for one of the quoted cases: as the first bytes of the
        // output, EF BB BF would be taken for an encoding mark and lost from the cell.
        EXPECT_EQ(csvBytes(blockOfRows(rows)), c.expected);
    }
}

TEST(GridExport, CsvIsUtf8WithoutByteOrderMarkAndCrLfLines) {
    const Rows rows = persianRows();
    // Compares raw bytes, not decoded text, since decoding could hide a byte order mark.
    EXPECT_EQ(csvBytes(blockOfRows(rows)), persianRowsCsv());
}

// Three empty cells still give two commas, so columns keep their place, and a short row gets the
// commas for its absent cells. No rows give no bytes, not even a line end.
TEST(GridExport, CsvSeparatesFieldsWithCommas) {
    const struct {
        const char* name;
        Rows rows;
        QByteArray expected;
    } cases[] = {
        {"NoRows", {}, bytes("")},
        {"EmptyCellsKeepTheirPlace", {{"a", "", "c"}, {"", "", ""}}, bytes("a,,c\r\n,,\r\n")},
        {"ShortRowReadsEmptyPastItsEnd", {{"a", "b"}, {"c"}}, bytes("a,b\r\nc,\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvBytes(blockOfRows(c.rows)), c.expected);
    }
}

// The block is made of the rows and the columns that any range touches, in ascending order
// whatever the order of selection. A cell where such a row and column cross, but which lies in no
// range, is written empty.
TEST(GridExport, SelectionCopiesItsRowsAndColumnsInOrder) {
    // Cell (row, column) of the source reads "r<row>c<column>".
    // One text at a time: a view needs to live only until the next cell is read.
    QString last;
    const auto text = [&last](int row, int column) -> QStringView {
        // Stored outside the lambda because the returned view points into it; a local string would
        // be gone by the time the caller reads it.
        last = QStringLiteral("r%1c%2").arg(row).arg(column);
        return last;
    };
    const struct {
        const char* name;
        std::vector<TCellRange> ranges; // top, left, bottom, right
        QString expected;
    } cases[] = {
        {"NothingSelected", {}, ""},
        {"SingleCell", {{2, 1, 2, 1}}, "r2c1\n"},
        {"Rectangle", {{1, 1, 2, 3}}, "r1c1\tr1c2\tr1c3\nr2c1\tr2c2\tr2c3\n"},
        {"WholeRows", {{1, 0, 1, 2}, {3, 0, 3, 2}}, "r1c0\tr1c1\tr1c2\nr3c0\tr3c1\tr3c2\n"},
        {"RowsSelectedBottomFirst", {{3, 0, 3, 1}, {0, 0, 0, 1}}, "r0c0\tr0c1\nr3c0\tr3c1\n"},
        {"ColumnsApart", {{0, 0, 0, 0}, {0, 3, 0, 3}}, "r0c0\tr0c3\n"},
        {"DiagonalCellsLeaveTheOthersEmpty", {{0, 1, 0, 1}, {2, 2, 2, 2}}, "r0c1\t\n\tr2c2\n"},
        {"OverlappingRanges",
         {{0, 0, 1, 1}, {1, 1, 2, 2}},
         "r0c0\tr0c1\t\nr1c0\tr1c1\tr1c2\n\tr2c1\tr2c2\n"},
        {"RangeWithEndsSwappedIsNothing", {{2, 2, 1, 1}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For DiagonalCellsLeaveTheOthersEmpty the shape keeps rows 0 and 2 and columns 1 and 2,
        // skipping row 1 and column 0 entirely. For OverlappingRanges, r1c1 lies in both ranges
        // but is written once.
        const TSelectionShape shape(c.ranges);
        // A range whose bottom or right comes before its top or left selects nothing; it is not
        // turned round.
        EXPECT_EQ(shape.isEmpty(), c.expected.isEmpty());
        EXPECT_EQ(tsvText(selectedBlock(shape, text)), c.expected);
    }
}

// What leaves the grid cannot run in a spreadsheet and cannot reorder what is read; numbers stay
// numbers and Persian text stays as it is.
TEST(GridExport, CellsThatCouldRunOrReorderAreWrittenSafely) {
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        QString cell;
        QString tsv; // the line of a row of this one cell
        QString csv; // the same line in the CSV, before its UTF-8 encoding
    } cases[] = {
        {"Hyperlink", R"x(=HYPERLINK("http://x/","click"))x",
         R"x('=HYPERLINK("http://x/","click"))x"
         "\n",
         R"x("'=HYPERLINK(""http://x/"",""click"")")x"
         "\r\n"},
        {"PlusSum", "+1+1", "'+1+1\n", "'+1+1\r\n"},
        {"AtSum", "@SUM(1+1)", "'@SUM(1+1)\n", "'@SUM(1+1)\r\n"},
        {"MinusCommand", "-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0\n",
         "'-2+3+cmd|' /C calc'!A0\r\n"},
        {"EqualsOnly", "=", "'=\n", "'=\r\n"},
        {"TabFormula", "\t=1", "' =1\n", "'\t=1\r\n"},
        {"CarriageReturnFormula", "\r=1", "' =1\n", "\"'\r=1\"\r\n"},
        {"SpacesFormula", "  =1", "'  =1\n", "'  =1\r\n"},
        {"NegativeDecimal", "-12.5", "-12.5\n", "-12.5\r\n"},
        {"PlusThree", "+3", "+3\n", "+3\r\n"},
        {"NegativeGrouped", "-1,250,000", "-1,250,000\n", "\"-1,250,000\"\r\n"},
        {"PersianNegative", units(u"-\u06F1\u066C\u06F2\u06F5\u06F0\u066B\u06F5"sv),
         units(u"-\u06F1\u066C\u06F2\u06F5\u06F0\u066B\u06F5\n"sv),
         units(u"-\u06F1\u066C\u06F2\u06F5\u06F0\u066B\u06F5\r\n"sv)},
        {"ArabicIndicPlus", units(u"+\u0663\u0664"sv), units(u"+\u0663\u0664\n"sv),
         units(u"+\u0663\u0664\r\n"sv)},
        {"MinusExponent", "-1e5", "'-1e5\n", "'-1e5\r\n"},
        {"TwoPoints", "-1.2.3", "'-1.2.3\n", "'-1.2.3\r\n"},
        {"SignOnly", "-", "'-\n", "'-\r\n"},
        {"DashInside", "a-b", "a-b\n", "a-b\r\n"},
        {"PersianText", units(u"\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]"sv),
         units(u"\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]\n"sv),
         units(u"\u0646\u06CC\u0645\u200C\u0633\u06A9\u0647 [ nim ]\r\n"sv)},
        {"Nul", units(u"1\u00002"sv), "1 2\n", "1 2\r\n"},
        {"EscapeAndC1", units(u"a\u001B\u0085\u007Fb"sv), "a   b\n", "a   b\r\n"},
        {"NulBeforeFormula", units(u"\u0000=1"sv), "' =1\n", "' =1\r\n"},
        {"Override", units(u"\u202E0001"sv), units(u"\u27E8RLO\u27E90001\n"sv),
         units(u"\u27E8RLO\u27E90001\r\n"sv)},
        {"IsolatedOverride", units(u"\u2066\u202E497,300\u2069"sv),
         units(u"\u27E8LRI\u27E9\u27E8RLO\u27E9497,300\u27E8PDI\u27E9\n"sv),
         units(u"\"\u27E8LRI\u27E9\u27E8RLO\u27E9497,300\u27E8PDI\u27E9\"\r\n"sv)},
        {"OverrideBeforeFormula", units(u"\u202E=1"sv), units(u"\u27E8RLO\u27E9=1\n"sv),
         units(u"\u27E8RLO\u27E9=1\r\n"sv)},
        {"FormulaWithOverride", units(u"=1\u202E"sv), units(u"'=1\u27E8RLO\u27E9\n"sv),
         units(u"'=1\u27E8RLO\u27E9\r\n"sv)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = {{c.cell}};
        // Control characters such as NUL, ESC and DEL each become a space here, as tabs and line
        // breaks do. The apostrophe is still decided by what follows them: "\t=1" gives "' =1".
        EXPECT_EQ(tsvText(blockOfRows(rows)), c.tsv);
        // Quoting is decided after the apostrophe is added. "\t=1" becomes "'\t=1" and stays
        // unquoted because the tab is no longer first, while "\r=1" is quoted for its CR.
        // "-1,250,000" gets no apostrophe but is quoted for its commas; the Persian separator
        // U+066C is not a comma and needs no quotes.
        EXPECT_EQ(csvBytes(blockOfRows(rows)), c.csv.toUtf8());
    }
}

} // namespace

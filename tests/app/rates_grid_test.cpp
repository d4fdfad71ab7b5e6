#include "halvo/app/rates_grid.h"

#include "halvo/rates/lkjson.h"
#include "halvo/rates/rate_symbols.h"
#include "halvo/widgets/adv_column_grid.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using halvo::rates::lkjsonCast;
using halvo::rates::TlkJSONbase;
using halvo::rates::TRatesBasis;
using halvo::rates::TRatesSeen;
using halvo::rates::TRateSymbol;
using halvo::widgets::EGridError;
using halvo::widgets::TCellMark;
using halvo::widgets::TGridColumn;

namespace {

using Row = std::vector<QString>; // Row, Title, Price, Update Time
using Rows = std::vector<Row>;    // data rows, without the header row

const char* const kColumnNames[] = {"Col_Row", "Col_Title", "Col_Price", "Col_UpdatedTime"};

Rows dataRowsOf(const TAdvColumnGrid& grid) {
    Rows rows;
    for (int row = 1; row < grid.RowCount(); ++row) {
        Row cells;
        for (const char* name : kColumnNames)
            cells.push_back(grid.cell(name, row));
        rows.push_back(cells);
    }
    return rows;
}

// The data rows as the grid's view is told of them, through its model.
Rows shownRowsOf(const TAdvColumnGrid& grid) {
    Rows rows;
    const QAbstractItemModel& model = *grid.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        Row cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.push_back(model.index(row, column).data().toString());
        rows.push_back(cells);
    }
    return rows;
}

QString title(const char* slug) {
    return GetRateTitle(slug);
}

// What an earlier call left on the window: two rows, and the label that the command hides
// before each request, here with a text that no case expects from the fill.
const Rows kPreviousTable = {
    {"1", title("gbp"), "512,300", "10:00"},
    {"2", title("chf"), "466,100", "10:01"},
};

void showPreviousTable(TAdvColumnGrid& grid, QLabel& label) {
    grid.setRowCount(static_cast<int>(kPreviousTable.size()) + 1);
    for (std::size_t row = 0; row < kPreviousTable.size(); ++row)
        for (std::size_t column = 0; column < 4; ++column)
            grid.setCell(kColumnNames[column], static_cast<int>(row) + 1,
                         kPreviousTable[row][column]);
    label.setText("20");
    label.setVisible(false);
}

std::string item(const std::string& slug, const std::string& price, const std::string& time) {
    return R"({"slug":")" + slug + R"(","p":")" + price + R"(","t":")" + time + R"("})";
}

std::string allSeventeen() {
    std::string items;
    for (const TRateSymbol& symbol : RateSymbols)
        items += (items.empty() ? "" : ",") + item(symbol.slug.toString().toStdString(), "1", "t");
    return R"({"total":17,"items":[)" + items + "]}";
}

Rows allSeventeenRows() {
    Rows rows;
    for (const TRateSymbol& symbol : RateSymbols)
        rows.push_back(
            {QString::number(rows.size() + 1), GetRateTitle(symbol.slug.toString()), "1", "t"});
    return rows;
}

const std::string kUsd = item("usd", "60,150", "1401/12/04 10:20");
const std::string kEur = item("eur", "64,300", "1401/12/04 10:21");
const Row kUsdRow = {"1", title("usd"), "60,150", "1401/12/04 10:20"};
const Row kEurRow2 = {"2", title("eur"), "64,300", "1401/12/04 10:21"};
const Row kEmptyRow = {"", "", "", ""};
const Row kRowOneLeftOver = {"1", "", "", ""}; // the clearing keeps the Row column

struct FillCase {
    const char* name;
    std::string reply;
    Rows rows;         // the grid's data rows afterwards
    const char* label; // the label's text afterwards
    bool labelVisible;
    bool invalidCast; // the fill ends with EInvalidCast
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class FillRatesTableTest : public testing::TestWithParam<FillCase> {};

TEST_P(FillRatesTableTest, RefillsGridAndLabel) {
    const FillCase& c = GetParam();
    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    QWidget window; // never shown: the label's own hidden flag is what the fill changes
    QLabel label(&window);
    showPreviousTable(grid, label);

    const std::unique_ptr<TlkJSONbase> parsed = TlkJSON::ParseText(QString::fromStdString(c.reply));
    const TlkJSONobject* reply = lkjsonCast<TlkJSONobject>(parsed.get());
    ASSERT_NE(reply, nullptr);
    std::optional<std::string> error;
    try {
        FillRatesTable(*reply, grid, label);
    } catch (const EInvalidCast& e) {
        error = e.what();
    }

    EXPECT_EQ(error,
              c.invalidCast ? std::optional<std::string>("Invalid class typecast") : std::nullopt);
    EXPECT_EQ(dataRowsOf(grid), c.rows);
    EXPECT_EQ(shownRowsOf(grid), c.rows); // the view shows them too, after a failure as well
    EXPECT_EQ(grid.RowCount(), static_cast<int>(c.rows.size()) + 1);
    EXPECT_EQ(grid.cell("Col_Title", 0), "Title"); // the header row stays the header
    EXPECT_EQ(label.text(), c.label);
    EXPECT_EQ(!label.isHidden(), c.labelVisible);
}

const FillCase kCases[] = {
    {"AllSeventeenInCatalogueOrder", allSeventeen(), allSeventeenRows(), "17", true, false},
    {"UnknownSlugLeavesNoGap",
     R"({"total":3,"items":[)" + kUsd + "," + item("xau", "9", "9") + "," + kEur + "]}",
     {kUsdRow, kEurRow2},
     "2",
     true,
     false},
    {"CapitalSlugPassedOver",
     R"({"total":2,"items":[)" + item("USD", "1", "1") + "," + kUsd + "]}",
     {kUsdRow},
     "1",
     true,
     false},
    {"TotalSmallerThanList",
     R"({"total":1,"items":[)" + kUsd + "," + kEur + "]}",
     {kUsdRow},
     "1",
     true,
     false},
    {"TotalLargerThanList",
     R"({"total":5,"items":[)" + kUsd + "," + kEur + "]}",
     {kUsdRow, kEurRow2},
     "2",
     true,
     false},
    {"TotalLargestInt",
     R"({"total":2147483647,"items":[)" + kUsd + "," + kEur + "]}",
     {kUsdRow, kEurRow2},
     "2",
     true,
     false},
    {"TotalBeyondIntClamped",
     R"({"total":1e20,"items":[)" + kUsd + "]}",
     {kUsdRow},
     "1",
     true,
     false},
    {"FractionalTotalVisitsIntegerPart",
     R"({"total":1.9,"items":[)" + kUsd + "," + kEur + "]}",
     {kUsdRow},
     "1",
     true,
     false},
    {"TotalZeroWithoutItems", R"({"total":0})", {}, "0", true, false},
    {"TotalZeroSkipsWrongItems", R"({"total":0,"items":5})", {}, "0", true, false},
    {"NegativeTotal", R"({"total":-3,"items":[)" + kUsd + "]}", {}, "0", true, false},
    {"NoTotal", R"({"items":[)" + kUsd + "]}", {}, "0", true, false},
    {"TotalWithoutItems", R"({"total":3})", {}, "0", true, false},
    {"EmptyItems", R"({"total":3,"items":[]})", {}, "0", true, false},
    {"AllSlugsUnknown",
     R"({"total":2,"items":[)" + item("btc", "1", "1") + "," + item("Usd", "1", "1") + "]}",
     {},
     "0",
     true,
     false},
    {"SameSlugTwice",
     R"({"total":2,"items":[)" + kUsd + "," + kUsd + "]}",
     {kUsdRow, {"2", title("usd"), "60,150", "1401/12/04 10:20"}},
     "2",
     true,
     false},
    {"MissingPriceAndTime",
     R"({"total":2,"items":[{"slug":"try"},{"slug":"aed","t":"x"}]})",
     {{"1", title("try"), "", ""}, {"2", title("aed"), "", "x"}},
     "2",
     true,
     false},
    {"FirstOfTwoTotals",
     R"({"total":1,"total":2,"items":[)" + kUsd + "," + kEur + "]}",
     {kUsdRow},
     "1",
     true,
     false},
    {"OtherMembersIgnored",
     R"({"ok":true,"total":1,"items":[{"x":null,"slug":"usd","p":"1\u00a0,5","t":"\/"}]})",
     {{"1", title("usd"), QString::fromUtf16(u"1\u00a0,5"), "/"}},
     "1",
     true,
     false},

    {"TotalIsString", R"({"total":"2","items":[)" + kUsd + "]}", kPreviousTable, "20", false, true},
    {"TotalIsNull", R"({"total":null})", kPreviousTable, "20", false, true},
    {"ItemsIsObject",
     R"({"total":1,"items":{"slug":"usd"}})",
     {kRowOneLeftOver},
     "20",
     false,
     true},
    {"ItemsIsNull", R"({"total":1,"items":null})", {kRowOneLeftOver}, "20", false, true},
    {"FirstElementIsString",
     R"({"total":1,"items":["usd"]})",
     {kRowOneLeftOver},
     "20",
     false,
     true},
    {"NullElementAfterARow",
     R"({"total":2,"items":[)" + kUsd + ",null]}",
     {kUsdRow, kEmptyRow},
     "20",
     false,
     true},
    {"SlugIsNumber",
     R"({"total":2,"items":[)" + kUsd + R"(,{"slug":840}]})",
     {kUsdRow, kEmptyRow},
     "20",
     false,
     true},
    {"PriceIsNumber",
     R"({"total":2,"items":[)" + kUsd + R"(,{"slug":"eur","p":64300,"t":"x"}]})",
     {kUsdRow, {"2", title("eur"), "", ""}, kEmptyRow},
     "20",
     false,
     true},
    {"TimeIsNumber",
     R"({"total":1,"items":[{"slug":"eur","p":"64,300","t":1}]})",
     {{"1", title("eur"), "64,300", ""}, kEmptyRow},
     "20",
     false,
     true},
};

// The window, the fill and the grid tests all take the columns from ratesGridColumns, so this
// is where their names, headers, widths and looks are pinned down.
TEST(RatesGridColumns, AreRowTitlePriceAndUpdateTime) {
    struct Expected {
        const char* name;
        const char16_t* header;
        int headerLength;
        int width;
        Qt::Alignment cell;
        bool bands;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Expected expected[] = {
        {"Col_Row", u"Row", 3, 40, Qt::AlignCenter, false},
        {"Col_Title", u"Title", 5, 180, left, true},
        {"Col_Price", u"Price", 5, 105, left, true},
        {"Col_UpdatedTime", u"Update Time", 11, 120, left, true},
    };
    const QList<TGridColumn> columns = ratesGridColumns();
    ASSERT_EQ(columns.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const TGridColumn& column = columns[i];
        EXPECT_EQ(column.Name, QLatin1String(expected[i].name));
        EXPECT_EQ(column.header.size(), expected[i].headerLength);
        EXPECT_EQ(column.header, QStringView(expected[i].header).toString());
        EXPECT_EQ(column.width, expected[i].width);
        EXPECT_EQ(column.cellAlignment, expected[i].cell);
        EXPECT_EQ(column.headerAlignment, Qt::AlignCenter);
        EXPECT_TRUE(column.readOnly);
        EXPECT_EQ(column.Bands, expected[i].bands);
    }
}

TEST(FillRatesTable, GridWithoutAColumnFailsBeforeItChanges) {
    TAdvColumnGrid grid;
    QList<TGridColumn> columns = ratesGridColumns();
    columns[2].Name = "Col_Cost";
    grid.setColumns(columns);
    QLabel label;
    grid.setRowCount(2);
    grid.setCell("Col_Title", 1, "kept");
    label.setVisible(false);
    const auto parsed =
        TlkJSON::ParseText(QString::fromStdString(R"({"total":1,"items":[)" + kUsd + "]}"));
    try {
        FillRatesTable(*lkjsonCast<TlkJSONobject>(parsed.get()), grid, label);
        ADD_FAILURE() << "no exception";
    } catch (const EGridError& error) {
        EXPECT_STREQ(error.what(), "Grid has no column named \"Col_Price\"");
    }
    EXPECT_EQ(shownRowsOf(grid), Rows({{"", "kept", "", ""}}));
    EXPECT_TRUE(label.isHidden());
}

// A reply whose size would show a look-up or a cell store that costs time per row over what
// came before: 60,000 members before "items" and 60,000 rows, filled twice, the second time
// over the first fill's table. Not timed; at this size a per-row scan takes a minute.
TEST(FillRatesTable, BigReplyFillsEveryRowOverABigTable) {
    constexpr int kFiller = 60'000;
    constexpr int kRows = 60'000;
    std::string reply = "{";
    for (int i = 0; i < kFiller; ++i)
        reply.append("\"m").append(std::to_string(i)).append("\":0,");
    reply.append("\"total\":").append(std::to_string(kRows)).append(",\"items\":[");
    for (int i = 0; i < kRows; ++i)
        reply.append(i > 0 ? "," : "")
            .append(item(i % 2 ? "usd" : "eur", std::to_string(i), i % 3 ? "a" : "b"));
    reply.append("]}");
    const auto parsed = TlkJSON::parseUtf8(reply);
    const TlkJSONobject* object = lkjsonCast<TlkJSONobject>(parsed.get());
    ASSERT_NE(object, nullptr);

    TAdvColumnGrid grid;
    grid.setColumns(ratesGridColumns());
    QWidget window;
    QLabel label(&window);
    for (int fill = 0; fill < 2; ++fill) {
        SCOPED_TRACE(fill);
        FillRatesTable(*object, grid, label);
        ASSERT_EQ(grid.RowCount(), kRows + 1);
        EXPECT_EQ(label.text(), QString::number(kRows));
        EXPECT_EQ(grid.cell("Col_Row", 1), "1");
        EXPECT_EQ(grid.cell("Col_Title", 1), title("eur"));
        EXPECT_EQ(grid.cell("Col_Row", kRows), QString::number(kRows));
        EXPECT_EQ(grid.cell("Col_Title", kRows), title("usd"));
        EXPECT_EQ(grid.cell("Col_Price", kRows), QString::number(kRows - 1));
        EXPECT_EQ(grid.cell("Col_UpdatedTime", kRows), (kRows - 1) % 3 ? "a" : "b");
    }
}

// Two fills in a row through the marks: what the Price cells say, by code points, what the
// count label says of the rate that went, and what each fill leaves of the rates seen.
class MarkedFillTest : public testing::Test {
protected:
    void SetUp() override { FGrid.setColumns(ratesGridColumns()); }

    void fill(const std::string& items, const char* time) {
        const std::string reply = R"({"total":100,"items":[)" + items + "]}";
        const auto parsed = TlkJSON::parseUtf8(reply);
        const TlkJSONobject* object = lkjsonCast<TlkJSONobject>(parsed.get());
        ASSERT_NE(object, nullptr);
        FillRatesTable(*object, FGrid, FLabel, FBasis, QString::fromLatin1(time), FSeen);
    }
    TCellMark mark(int row) const { return FGrid.cellMark(row, 2); }

    QWidget FWindow;
    TAdvColumnGrid FGrid{&FWindow};
    QLabel FLabel{&FWindow};
    std::shared_ptr<const TRatesBasis> FBasis;
    TRatesSeen FSeen;
};

TEST_F(MarkedFillTest, SecondFillMarksWhatChanged) {
    // Persian digits with U+066C between them: ۵۸۹٬۵۰۰ to ۵۹۰٬۰۰۰.
    const std::string persian589500 = "\xDB\xB5\xDB\xB8\xDB\xB9\xD9\xAC\xDB\xB5\xDB\xB0\xDB\xB0";
    const std::string persian590000 = "\xDB\xB5\xDB\xB9\xDB\xB0\xD9\xAC\xDB\xB0\xDB\xB0\xDB\xB0";
    fill(item("usd", "589,500", "a") + "," + item("eur", "120", "a") + "," +
             item("gbp", "N/A", "a") + "," + item("aed", persian589500, "a") + "," +
             item("chf", "1,000", "a") + "," + item("try", "7", "a"),
         "14:03:21");
    // The first fill has nothing to compare with.
    EXPECT_EQ(mark(1).kind, TCellMark::Kind::None);
    EXPECT_EQ(FSeen.rates.size(), 6u);
    EXPECT_EQ(FSeen.added, 6);

    // Order changed, try gone, ons_gold new.
    fill(item("eur", "117", "b") + "," + item("usd", "590,000", "b") + "," +
             item("gbp", "soon", "b") + "," + item("aed", persian590000, "b") + "," +
             item("ons_gold", "2,034.50", "b") + "," + item("chf", "1000", "b"),
         "14:05:00");
    struct Expected {
        TCellMark::Kind kind;
        std::u16string change;
        std::u16string words;
    };
    const Expected expected[] = {
        {TCellMark::Kind::Down, u"-3 (-2.50%)", u"down 3 from 120 (-2.50%) since 14:03:21"},
        {TCellMark::Kind::Up, u"+500 (+0.08%)", u"up 500 from 589,500 (+0.08%) since 14:03:21"},
        {TCellMark::Kind::Changed, u"changed", u"changed from N/A since 14:03:21"},
        {TCellMark::Kind::Up, u"+\u06F5\u06F0\u06F0 (+0.08%)",
         u"up \u06F5\u06F0\u06F0 from \u06F5\u06F8\u06F9\u066C\u06F5\u06F0\u06F0 (+0.08%) since "
         u"14:03:21"},
        {TCellMark::Kind::Added, u"new", u"new since 14:03:21"},
        {TCellMark::Kind::Same, u"", u"unchanged since 14:03:21"},
    };
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        const Expected& e = expected[row - 1];
        const TCellMark m = mark(row);
        EXPECT_EQ(m.kind, e.kind);
        EXPECT_EQ(m.change.toStdU16String(), e.change);
        EXPECT_EQ(m.words.toStdU16String(), e.words);
    }
    // The words, spelt out once: "up 500 from 589,500 (+0.08%) since 14:03:21".
    EXPECT_EQ(mark(2).words.size(), 43);
    // The cells still hold the prices as received: that is what is copied and saved.
    EXPECT_EQ(FGrid.cell("Col_Price", 2), QStringLiteral("590,000"));
    FGrid.selectAll();
    EXPECT_FALSE(FGrid.selectedText().contains(QStringLiteral("+500")));

    const std::u16string gone = title("try").toStdU16String() + u": gone since 14:03:21 (was 7)";
    EXPECT_EQ(FGrid.marksNote().toStdU16String(), gone);
    EXPECT_EQ(FLabel.toolTip().toStdU16String(), gone);
    EXPECT_EQ(FLabel.accessibleDescription().toStdU16String(), gone);
    EXPECT_EQ(FLabel.text(), QStringLiteral("6"));

    EXPECT_EQ(FSeen.changed, 4);
    EXPECT_EQ(FSeen.added, 1);
    EXPECT_EQ(FSeen.removed, 1);
    ASSERT_EQ(FSeen.rates.size(), 6u);
    EXPECT_EQ(FSeen.rates[0].symbol, IndexOfRateSymbol(QStringLiteral("eur")));
    EXPECT_EQ(FSeen.rates[0].price, "117");
    EXPECT_EQ(FSeen.rates[3].price, persian590000);
}

// A fill that fails half-way is no successful call: the next compares with the one before it.
TEST_F(MarkedFillTest, FailedFillLeavesTheBasis) {
    fill(item("usd", "100", "a"), "10:00:00");
    const std::string broken = R"({"total":2,"items":[)" + item("usd", "150", "b") + ",null]}";
    const auto parsed = TlkJSON::parseUtf8(broken);
    EXPECT_THROW(FillRatesTable(*lkjsonCast<TlkJSONobject>(parsed.get()), FGrid, FLabel, FBasis,
                                QStringLiteral("10:01:00"), FSeen),
                 EInvalidCast);
    EXPECT_EQ(FSeen.rates.at(0).price, "100");
    EXPECT_EQ(mark(1).kind, TCellMark::Kind::None);
    fill(item("usd", "90", "c"), "10:02:00");
    EXPECT_EQ(mark(1).words, QStringLiteral("down 10 from 100 (-10.00%) since 10:00:00"));
}

// The earlier price is the service's text: its controls are shown as marks in the words, and a
// name that looks like markup stays text in the label's tooltip.
TEST_F(MarkedFillTest, EarlierTextIsShownAsData) {
    fill(item("usd",
              "\xE2\x80\xAE"
              "0001",
              "a") +
             "," + item("eur", "<b>x</b>", "a"),
         "10:00:00");
    fill(item("usd", "1", "b"), "10:01:00");
    EXPECT_EQ(mark(1).words.toStdU16String(), u"changed from \u27E8RLO\u27E90001 since 10:00:00");
    const QString note = title("eur") + QStringLiteral(": gone since 10:00:00 (was <b>x</b>)");
    EXPECT_EQ(FGrid.marksNote(), note);
    EXPECT_EQ(FLabel.accessibleDescription(), note);
    EXPECT_NE(FLabel.toolTip(), note); // escaped, so that Qt shows the characters
    EXPECT_TRUE(FLabel.toolTip().contains(QStringLiteral("&lt;b&gt;")));
}

INSTANTIATE_TEST_SUITE_P(Replies, FillRatesTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FillCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#include "halvo/rates/rate_rows.h"

#include "halvo/rates/invalid_cast.h"
#include "halvo/rates/lkjson.h"
#include "halvo/rates/rate_symbols.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using halvo::rates::lkjsonCast;
using halvo::rates::TRateRow;

namespace {

// What a visit hands out, in order: the hint, then symbol / price / time of each row.
class Recorder final : public halvo::rates::TRateRowVisitor {
public:
    void beginRows(std::int64_t entries) override {
        ++begins;
        hint = entries;
    }
    void row(const TRateRow& row) override {
        // The title is asked for before the price, as the grid does.
        titles.push_back(row.title().toString());
        rows.push_back(std::to_string(row.symbol()) + "|" + row.price().toString().toStdString() +
                       "|" + row.time().toString().toStdString());
    }

    int begins = 0;
    std::int64_t hint = -1;
    std::vector<QString> titles;
    std::vector<std::string> rows;
};

struct VisitCase {
    const char* name;
    const char* reply;
    std::int64_t hint;
    std::vector<std::string> rows;
    bool invalidCast;
};

// Named in reports by its name (the default prints the struct's bytes, padding included).
void PrintTo(const VisitCase& c, std::ostream* os) {
    *os << c.name;
}

const VisitCase kCases[] = {
    {"CataloguedOnlyInReplyOrder",
     R"({"total":4,"items":[{"slug":"eur","p":"2","t":"b"},{"slug":"xyz","p":"0","t":"-"},)"
     R"({"slug":"ons_gold","p":"1","t":"a"},{"slug":"USD","p":"3","t":"c"}]})",
     4,
     {"12|2|b", "0|1|a"},
     false},
    {"TotalShorterThanItems",
     R"({"total":1,"items":[{"slug":"usd","p":"1","t":"a"},{"slug":"eur","p":"2","t":"b"}]})",
     1,
     {"11|1|a"},
     false},
    {"TotalLongerThanItemsStopsAtTheEnd",
     R"({"total":2000000000,"items":[{"slug":"try","p":"9","t":"z"}]})",
     1,
     {"16|9|z"},
     false},
    {"NoItems", R"({"total":3})", 0, {}, false},
    {"ZeroTotal", R"({"total":0,"items":[{"slug":"usd","p":"1","t":"a"}]})", 0, {}, false},
    {"ItemsNotAList", R"({"total":1,"items":{"slug":"usd"}})", 0, {}, true},
    {"PriceOfWrongKindAfterEarlierRows",
     R"({"total":2,"items":[{"slug":"usd","p":"1","t":"a"},{"slug":"eur","p":[],"t":"b"}]})",
     2,
     {"11|1|a"},
     true},
};

class VisitRateRowsTest : public testing::TestWithParam<VisitCase> {};

TEST_P(VisitRateRowsTest, HandsOutCataloguedRowsInOrder) {
    const VisitCase& c = GetParam();
    const auto parsed = TlkJSON::ParseText(QString::fromUtf8(c.reply));
    const TlkJSONobject* reply = lkjsonCast<TlkJSONobject>(parsed.get());
    ASSERT_NE(reply, nullptr);
    Recorder recorder;
    bool threw = false;
    int handed = -1;
    try {
        handed = halvo::rates::visitRateRows(*reply, halvo::rates::readTotal(*reply), recorder);
    } catch (const EInvalidCast&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.invalidCast);
    EXPECT_EQ(recorder.begins, 1);
    EXPECT_EQ(recorder.hint, c.hint);
    EXPECT_EQ(recorder.rows, c.rows);
    if (!threw) {
        EXPECT_EQ(handed, static_cast<int>(c.rows.size()));
    }
    for (std::size_t i = 0; i < recorder.rows.size(); ++i) {
        const int symbol = std::stoi(recorder.rows.at(i));
        EXPECT_EQ(recorder.titles[i],
                  GetRateTitle(RateSymbols[static_cast<std::size_t>(symbol)].slug.toString()));
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, VisitRateRowsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VisitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReadTotal, WrongKindThrowsBeforeAnyRow) {
    const auto parsed = TlkJSON::ParseText(QStringLiteral(R"({"total":"3","items":[]})"));
    EXPECT_THROW(halvo::rates::readTotal(*lkjsonCast<TlkJSONobject>(parsed.get())), EInvalidCast);
}

// Replies of a size where a look-up per row over a big object shows: a scan of the 50,000
// members before "items" at each of 50,000 positions is 2.5 * 10^9 comparisons (a minute in a
// sanitizer build), the one scan of them a millisecond. Nothing here is timed; the size makes a
// regression plain. The pieces one after the other (appended, not added up, which g++ 12 misreads
// as an overlapping copy).
std::string cat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (const std::string_view piece : pieces)
        out.append(piece);
    return out;
}

std::string fillerMembers(std::string_view prefix, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out.append(cat({"\"", prefix, std::to_string(i), "\":", std::to_string(i % 10), ","}));
    return out;
}

std::string repeated(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out.append(text);
    return out;
}

std::string entries(std::string_view slug, int count, std::string_view extraMembers = {}) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out.append(cat({i > 0 ? "," : "", "{", extraMembers, "\"slug\":\"", slug, "\",\"p\":\"",
                        std::to_string(i), "\",\"t\":\"x\"}"}));
    return out;
}

// The first and the last row as the Recorder writes them, and how many there were: a row's
// texts are views into the reply, so only two of them are copied.
class FirstAndLast final : public halvo::rates::TRateRowVisitor {
public:
    void beginRows(std::int64_t entries) override { hint = entries; }
    void row(const TRateRow& row) override {
        if (rows++ == 0)
            first = textOf(row.symbol(), row.price(), row.time());
        FLastSymbol = row.symbol();
        FLastPrice = row.price();
        FLastTime = row.time();
        last = {};
    }
    void finish() { last = textOf(FLastSymbol, FLastPrice, FLastTime); }

    std::int64_t hint = -1;
    int rows = 0;
    std::string first;
    std::string last;

private:
    static std::string textOf(int symbol, QStringView price, QStringView time) {
        return std::to_string(symbol) + "|" + price.toString().toStdString() + "|" +
               time.toString().toStdString();
    }
    int FLastSymbol = -1;
    QStringView FLastPrice;
    QStringView FLastTime;
};

struct BigReplyCase {
    const char* name;
    std::string reply;
    int rows;
    std::string firstRow;
    std::string lastRow;
};

TEST(VisitRateRows, BigObjectsAreScannedOncePerLookUpNotOncePerRow) {
    constexpr int kMany = 50'000;
    const std::string many = std::to_string(kMany);
    const BigReplyCase cases[] = {
        {"ManyMembersBeforeItems",
         cat({"{", fillerMembers("m", kMany), "\"total\":", many, ",\"items\":[",
              entries("usd", kMany), "]}"}),
         kMany, "11|0|x", "11|49999|x"},
        // The first "items" is read; the 50,000 later ones of the same name are not.
        {"ManyDuplicateItemsMembers",
         cat({"{\"total\":", many, ",\"items\":[", entries("eur", kMany), "],",
              repeated("\"items\":[],", kMany), "\"z\":0}"}),
         kMany, "12|0|x", "12|49999|x"},
        // Rows of 20,000 members each, the fields last: every row is read in time linear in
        // its own members.
        {"RowsWithManyMembers",
         cat({"{\"total\":20,\"items\":[", entries("try", 20, fillerMembers("f", 20'000)), "]}"}),
         20, "16|0|x", "16|19|x"},
    };
    for (const BigReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = TlkJSON::parseUtf8(c.reply);
        const TlkJSONobject* reply = lkjsonCast<TlkJSONobject>(parsed.get());
        ASSERT_NE(reply, nullptr);
        FirstAndLast visitor;
        EXPECT_EQ(halvo::rates::visitRateRows(*reply, halvo::rates::readTotal(*reply), visitor),
                  c.rows);
        visitor.finish();
        EXPECT_EQ(visitor.hint, c.rows);
        EXPECT_EQ(visitor.rows, c.rows);
        EXPECT_EQ(visitor.first, c.firstRow);
        EXPECT_EQ(visitor.last, c.lastRow);
    }
}

} // namespace

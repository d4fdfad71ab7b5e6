#include "halvo/rates/rate_rows.h"

#include "halvo/rates/invalid_cast.h"
#include "halvo/rates/lkjson.h"
#include "halvo/rates/rate_symbols.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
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

} // namespace

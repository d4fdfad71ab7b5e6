#include "halvo/rates/rates_basis.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using halvo::rates::TKeptPrices;
using halvo::rates::TRatesBasis;
using halvo::rates::TRatesFill;
using halvo::rates::TRowChange;
using Kind = halvo::rates::PriceChange::Kind;

// Persian digits are U+06F0-06F9 (UTF-8 DB B0 - DB B9); U+066C ARABIC THOUSANDS SEPARATOR is
// D9 AC.
const std::string kPersian589500 = "\xDB\xB5\xDB\xB8\xDB\xB9\xD9\xAC\xDB\xB5\xDB\xB0\xDB\xB0";
const std::string kPersian590000 = "\xDB\xB5\xDB\xB9\xDB\xB0\xD9\xAC\xDB\xB0\xDB\xB0\xDB\xB0";
const std::string kPersian500 = "\xDB\xB5\xDB\xB0\xDB\xB0";

using Rows = std::vector<std::pair<const char*, std::string>>; // slug, price

int symbolOf(const char* slug) {
    return IndexOfRateSymbol(QString::fromLatin1(slug));
}

TRatesFill::TOutcome fill(const std::shared_ptr<const TRatesBasis>& basis, const char* time,
                          const Rows& rows) {
    TRatesFill filling(basis, time);
    for (const auto& [slug, price] : rows)
        filling.row(symbolOf(slug), price);
    return filling.finish();
}

struct Expected {
    Kind kind;
    std::string delta;
    std::string percent;
    std::string before;
    std::string since;
};

struct TwoFills {
    const char* name;
    Rows earlier; // at 14:03:21
    Rows later;   // at 14:05:00
    std::vector<Expected> marks;
    int changed;
    int added;
    int removed;
};

TEST(RatesFill, MarksEachRowAgainstTheEarlierFill) {
    const std::vector<TwoFills> cases = {
        {"up",
         {{"usd", "589,500"}},
         {{"usd", "590,000"}},
         {{Kind::Up, "+500", "+0.08%", "589,500", "14:03:21"}},
         1,
         0,
         0},
        {"down",
         {{"eur", "120"}},
         {{"eur", "117"}},
         {{Kind::Down, "-3", "-2.50%", "120", "14:03:21"}},
         1,
         0,
         0},
        {"same number written otherwise",
         {{"usd", "1,000"}},
         {{"usd", "1000.0"}},
         {{Kind::Same, "", "", "1,000", "14:03:21"}},
         0,
         0,
         0},
        {"text to number",
         {{"usd", "N/A"}},
         {{"usd", "1"}},
         {{Kind::Changed, "", "", "N/A", "14:03:21"}},
         1,
         0,
         0},
        {"same text",
         {{"usd", "N/A"}},
         {{"usd", "N/A"}},
         {{Kind::Same, "", "", "N/A", "14:03:21"}},
         0,
         0,
         0},
        {"persian digits",
         {{"usd", kPersian589500}},
         {{"usd", kPersian590000}},
         {{Kind::Up, "+" + kPersian500, "+0.08%", kPersian589500, "14:03:21"}},
         1,
         0,
         0},
        {"separators of both kinds",
         {{"usd", "589,500"}},
         {{"usd", "\xDB\xB5\xDB\xB8\xDB\xB9\xD9\xAC\xDB\xB5\xDB\xB0\xDB\xB0"}},
         {{Kind::Same, "", "", "589,500", "14:03:21"}},
         0,
         0,
         0},
        {"new rate and gone rate",
         {{"usd", "1"}, {"gbp", "7"}},
         {{"usd", "1"}, {"eur", "2"}},
         {{Kind::Same, "", "", "1", "14:03:21"}, {Kind::Added, "", "", "", "14:03:21"}},
         0,
         1,
         1},
        {"array order changed",
         {{"usd", "10"}, {"eur", "20"}, {"gbp", "30"}},
         {{"gbp", "31"}, {"usd", "10"}, {"eur", "19"}},
         {{Kind::Up, "+1", "+3.33%", "30", "14:03:21"},
          {Kind::Same, "", "", "10", "14:03:21"},
          {Kind::Down, "-1", "-5.00%", "20", "14:03:21"}},
         2,
         0,
         0},
        {"one slug on many rows, k-th with k-th",
         {{"usd", "10"}, {"eur", "5"}, {"usd", "20"}, {"usd", "30"}},
         {{"usd", "11"}, {"usd", "20"}},
         {{Kind::Up, "+1", "+10.00%", "10", "14:03:21"}, {Kind::Same, "", "", "20", "14:03:21"}},
         1,
         0,
         2},
        {"more rows of a slug than before",
         {{"usd", "10"}},
         {{"usd", "10"}, {"usd", "10"}},
         {{Kind::Same, "", "", "10", "14:03:21"}, {Kind::Added, "", "", "", "14:03:21"}},
         0,
         1,
         0},
        {"from zero: no percent",
         {{"usd", "0"}},
         {{"usd", "5"}},
         {{Kind::Up, "+5", "", "0", "14:03:21"}},
         1,
         0,
         0},
    };
    for (const TwoFills& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = fill(nullptr, "14:03:21", c.earlier);
        const auto second = fill(first.basis, "14:05:00", c.later);
        ASSERT_EQ(second.comparison->rows(), c.later.size());
        ASSERT_EQ(c.marks.size(), c.later.size());
        for (std::size_t row = 0; row < c.later.size(); ++row) {
            SCOPED_TRACE(row);
            const TRowChange mark = second.comparison->rowChange(row, c.later[row].second);
            EXPECT_TRUE(mark.known);
            EXPECT_EQ(mark.change.kind, c.marks[row].kind);
            EXPECT_EQ(mark.change.delta, c.marks[row].delta);
            EXPECT_EQ(mark.change.percent, c.marks[row].percent);
            EXPECT_EQ(mark.before, c.marks[row].before);
            EXPECT_EQ(mark.since, c.marks[row].since);
        }
        EXPECT_EQ(second.seen.changed, c.changed);
        EXPECT_EQ(second.seen.added, c.added);
        EXPECT_EQ(second.seen.removed, c.removed);
    }
}

TEST(RatesFill, FirstFillComparesNothingAndCountsEveryRowNew) {
    const auto first = fill(nullptr, "14:03:21", {{"usd", "1"}, {"eur", "2"}, {"usd", "3"}});
    EXPECT_FALSE(first.comparison->rowChange(0, "1").known);
    EXPECT_TRUE(first.comparison->gone().empty());
    EXPECT_EQ(first.seen.added, 3);
    EXPECT_EQ(first.seen.changed, 0);
    EXPECT_EQ(first.seen.removed, 0);
    // Each symbol's first row, in the table's order.
    ASSERT_EQ(first.seen.rates.size(), 2u);
    EXPECT_EQ(first.seen.rates[0].symbol, symbolOf("usd"));
    EXPECT_EQ(first.seen.rates[0].price, "1");
    EXPECT_EQ(first.seen.rates[1].symbol, symbolOf("eur"));
    EXPECT_EQ(first.seen.rates[1].price, "2");
}

// A rate missing from one call is gone there, and is compared with its last price when it
// comes back, since the call that had it.
TEST(RatesFill, GoneRateIsCarriedToTheCallItComesBackIn) {
    const auto first = fill(nullptr, "10:00:00", {{"usd", "100"}, {"eur", "50"}, {"eur", "51"}});
    const auto second = fill(first.basis, "10:01:00", {{"usd", "101"}});
    ASSERT_EQ(second.comparison->gone().size(), 1u);
    EXPECT_EQ(second.comparison->gone()[0].symbol, symbolOf("eur"));
    EXPECT_EQ(second.comparison->gone()[0].price, "50");
    EXPECT_EQ(second.comparison->gone()[0].rows, 2u);
    EXPECT_EQ(second.comparison->gone()[0].since, "10:00:00");
    EXPECT_EQ(second.seen.removed, 2);

    // Still gone: said once, when it went.
    const auto third = fill(second.basis, "10:02:00", {{"usd", "101"}});
    EXPECT_TRUE(third.comparison->gone().empty());
    EXPECT_EQ(third.seen.removed, 0);

    const auto fourth = fill(third.basis, "10:03:00", {{"eur", "49"}, {"usd", "101"}});
    const TRowChange eur = fourth.comparison->rowChange(0, "49");
    EXPECT_EQ(eur.change.kind, Kind::Down);
    EXPECT_EQ(eur.before, "50");
    EXPECT_EQ(eur.since, "10:00:00");
    const TRowChange usd = fourth.comparison->rowChange(1, "101");
    EXPECT_EQ(usd.change.kind, Kind::Same);
    EXPECT_EQ(usd.since, "10:02:00");
    EXPECT_EQ(fourth.seen.added, 0);

    // A fill of no rows is a success too: everything it lacks is gone.
    const auto empty = fill(fourth.basis, "10:04:00", {});
    EXPECT_EQ(empty.comparison->gone().size(), 2u);
    EXPECT_TRUE(empty.seen.rates.empty());
}

TEST(RatesFill, LongPricesAreComparedAsText) {
    const std::string longA(TKeptPrices::kKeptBytes + 50, '7');
    std::string longB = longA;
    longB.back() = '8';
    const auto first = fill(nullptr, "10:00:00", {{"usd", longA}, {"eur", longA}, {"gbp", "1"}});
    const auto second =
        fill(first.basis, "10:01:00", {{"usd", longA}, {"eur", longB}, {"gbp", longA}});
    EXPECT_EQ(second.comparison->rowChange(0, longA).change.kind, Kind::Same);
    const TRowChange changed = second.comparison->rowChange(1, longB);
    EXPECT_EQ(changed.change.kind, Kind::Changed);
    // Kept as its start only.
    EXPECT_EQ(changed.before, longA.substr(0, TKeptPrices::kKeptBytes));
    EXPECT_EQ(second.comparison->rowChange(2, longA).change.kind, Kind::Changed);
    EXPECT_EQ(second.seen.changed, 2);
    // A long price carried over a call that lacked it is still told apart.
    const auto third = fill(second.basis, "10:02:00", {{"gbp", "1"}});
    const auto fourth = fill(third.basis, "10:03:00", {{"usd", longA}, {"eur", longA}});
    EXPECT_EQ(fourth.comparison->rowChange(0, longA).change.kind, Kind::Same);
    EXPECT_EQ(fourth.comparison->rowChange(1, longA).change.kind, Kind::Changed);
}

// A long start is cut between characters, never inside one.
TEST(KeptPrices, LongStartEndsOnACharacter) {
    std::string persian;
    while (persian.size() <= TKeptPrices::kKeptBytes + 10)
        persian += "\xDB\xB5";
    persian = "7" + persian; // odd: the cut at kKeptBytes would fall inside a character
    TKeptPrices prices;
    const auto price = prices.at(prices.add(persian));
    EXPECT_FALSE(price.whole);
    EXPECT_EQ(price.length, persian.size());
    EXPECT_EQ(price.start.size(), TKeptPrices::kKeptBytes - 1);
    EXPECT_EQ(price.start, persian.substr(0, TKeptPrices::kKeptBytes - 1));
}

// Many rows of a few prices keep each price once: four bytes a row, and the prices.
TEST(RatesFill, RepeatedPricesAreKeptOnce) {
    TRatesFill filling(nullptr, "10:00:00");
    constexpr std::size_t kRows = 50'000;
    for (std::size_t row = 0; row < kRows; ++row)
        filling.row(static_cast<int>(row % 17), std::to_string(100 + row % 900) + ",500");
    const auto outcome = filling.finish();
    EXPECT_LT(outcome.basis->memoryBytes(), kRows * 4 * 2 + 64 * 1024);

    TKeptPrices prices;
    const std::uint32_t a = prices.add("589,500");
    EXPECT_EQ(prices.add("589,500"), a);
    EXPECT_NE(prices.add("589,501"), a);
    EXPECT_EQ(prices.at(a).start, "589,500");
    EXPECT_EQ(prices.add(""), prices.add(""));
    EXPECT_EQ(prices.at(prices.add("")).start, "");
}

} // namespace

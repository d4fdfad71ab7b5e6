#include "halvo/rates/price_change.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using halvo::rates::comparePrices;
using halvo::rates::describeChange;
using halvo::rates::PriceChange;
using halvo::rates::readPrice;
using Kind = PriceChange::Kind;

// Persian digits are U+06F0-06F9 (UTF-8 DB B0 - DB B9), Arabic-Indic U+0660-0669 (D9 A0 - D9
// A9); U+066C ARABIC THOUSANDS SEPARATOR is D9 AC, U+066B ARABIC DECIMAL SEPARATOR D9 AB.
const std::string kPersian589500 = "\xDB\xB5\xDB\xB8\xDB\xB9\xD9\xAC\xDB\xB5\xDB\xB0\xDB\xB0";
const std::string kPersian590000 = "\xDB\xB5\xDB\xB9\xDB\xB0\xD9\xAC\xDB\xB0\xDB\xB0\xDB\xB0";
const std::string kPersian500 = "\xDB\xB5\xDB\xB0\xDB\xB0";
const std::string kArabic1Point5 = "\xD9\xA1\xD9\xAB\xD9\xA5"; // ١٫٥
const std::string kArabic2 = "\xD9\xA2";                       // ٢
const std::string kArabicPoint5 = "\xD9\xA0\xD9\xAB\xD9\xA5";  // ٠٫٥

TEST(ReadPrice, NumbersAndText) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> digits; // nullopt: text, not a number
        int scale = 0;
        bool negative = false;
    };
    const std::vector<Case> cases = {
        {"plain", "589500", "589500"},
        {"thousands", "589,500", "589500"},
        {"decimal", "2,034.50", "203450", 2},
        {"leading zeros", "007.5", "75", 1},
        {"point first", ".5", "05", 1},
        {"zero", "0", "0"},
        {"minus zero is zero", "-0.00", "000", 2},
        {"negative", "-12", "12", 0, true},
        {"minus sign",
         "\xE2\x88\x92"
         "12",
         "12", 0, true},
        {"plus", "+12", "12"},
        {"spaces around", " \t12\xC2\xA0", "12"},
        {"persian", kPersian589500, "589500"},
        {"arabic point", kArabic1Point5, "15", 1},
        {"very long", "123456789012345678901234567890.123456789",
         "123456789012345678901234567890123456789", 9},
        {"empty", "", std::nullopt},
        {"spaces only", "   ", std::nullopt},
        {"words", "N/A", std::nullopt},
        {"two points", "1.2.3", std::nullopt},
        {"point last", "12.", std::nullopt},
        {"separator first", ",500", std::nullopt},
        {"separator last", "500,", std::nullopt},
        {"two separators", "1,,500", std::nullopt},
        {"separator after point", "1.000,5", std::nullopt},
        {"two kinds of separator",
         "1,000\xD9\xAC"
         "000",
         std::nullopt},
        {"two digit families", "1\xDB\xB2", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"space inside", "1 000", std::nullopt},
        {"exponent", "1e5", std::nullopt},
        {"ill-formed utf-8", "12\xFF", std::nullopt},
        {"right-to-left mark",
         "\xE2\x80\x8F"
         "12",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto price = readPrice(c.text);
        ASSERT_EQ(price.has_value(), c.digits.has_value());
        if (price) {
            EXPECT_EQ(price->digits, *c.digits);
            EXPECT_EQ(price->scale, c.scale);
            EXPECT_EQ(price->negative, c.negative);
        }
    }
}

TEST(ComparePrices, KindDeltaAndPercent) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::optional<std::string> after;
        Kind kind;
        std::string delta;
        std::string percent;
    };
    const std::vector<Case> cases = {
        {"up", "589,500", "590,000", Kind::Up, "+500", "+0.08%"},
        {"down", "120", "117", Kind::Down, "-3", "-2.50%"},
        {"same number written otherwise", "1,000", "1000.00", Kind::Same, "", ""},
        {"same text", "N/A", "N/A", Kind::Same, "", ""},
        {"text changed", "N/A", "n/a", Kind::Changed, "", ""},
        {"number to text", "12", "closed", Kind::Changed, "", ""},
        {"added", std::nullopt, "12", Kind::Added, "", ""},
        {"removed", "12", std::nullopt, Kind::Removed, "", ""},
        {"decimals aligned", "2,034.5", "2,034.75", Kind::Up, "+0.25", "+0.01%"},
        {"trailing zeros dropped", "1.50", "2.00", Kind::Up, "+0.5", "+33.33%"},
        {"rounds half away from zero", "8", "9", Kind::Up, "+1", "+12.50%"},
        {"two thirds", "3", "5", Kind::Up, "+2", "+66.67%"},
        {"from zero: no percent", "0", "5", Kind::Up, "+5", ""},
        {"across zero", "-5", "5", Kind::Up, "+10", "+200.00%"},
        {"negatives falling", "-10", "-20", Kind::Down, "-10", "-100.00%"},
        {"written as the later price", "1000", "1,500", Kind::Up, "+500", "+50.00%"},
        {"separators of the earlier price", "1,000", "3500", Kind::Up, "+2,500", "+250.00%"},
        {"thousands in the delta", "1,000,000", "3,500,000", Kind::Up, "+2,500,000", "+250.00%"},
        {"persian", kPersian589500, kPersian590000, Kind::Up, "+" + kPersian500, "+0.08%"},
        {"arabic point", kArabic1Point5, kArabic2, Kind::Up, "+" + kArabicPoint5, "+33.33%"},
        // 2^53 + 1 against 2^53: a double cannot tell them apart.
        {"beyond a double", "9007199254740992", "9007199254740993", Kind::Up, "+1", "+0.00%"},
        {"tiny change", "0.000000000000000001", "0.000000000000000002", Kind::Up,
         "+0.000000000000000001", "+100.00%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PriceChange change =
            comparePrices(c.before ? std::optional<std::string_view>(*c.before) : std::nullopt,
                          c.after ? std::optional<std::string_view>(*c.after) : std::nullopt);
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.delta, c.delta);
        EXPECT_EQ(change.percent, c.percent);
    }
}

TEST(ComparePrices, HugeNumbersStayLinear) {
    // A reply may hold a price of megabytes: compared exactly, without a quadratic percentage.
    const std::string before = "1" + std::string(1'000'000, '0');
    const std::string after = "2" + std::string(1'000'000, '0');
    const PriceChange change = comparePrices(before, after);
    EXPECT_EQ(change.kind, Kind::Up);
    EXPECT_EQ(change.delta, "+" + before);
    EXPECT_EQ(change.percent, "");
}

TEST(DescribeChange, SaysItInWords) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::optional<std::string> after;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"up", "589,500", "590,000", "up 500 from 589,500 (+0.08%) since 14:03:21"},
        {"down", "120", "117", "down 3 from 120 (-2.50%) since 14:03:21"},
        {"from zero", "0", "5", "up 5 from 0 since 14:03:21"},
        {"same", "12", "12.0", "unchanged since 14:03:21"},
        {"text", "N/A", "closed", "changed from N/A since 14:03:21"},
        {"new", std::nullopt, "12", "new since 14:03:21"},
        {"gone", "12", std::nullopt, "gone since 14:03:21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PriceChange change =
            comparePrices(c.before ? std::optional<std::string_view>(*c.before) : std::nullopt,
                          c.after ? std::optional<std::string_view>(*c.after) : std::nullopt);
        EXPECT_EQ(describeChange(change, c.before.value_or(""), "14:03:21"), c.words);
    }
}

} // namespace

// How a rate moved between two calls: prices are compared as the decimal numbers they write,
// exactly (no binary floating point, however many digits), and a change is written back with
// the digits and separators the service used, so "۵۸۹٬۵۰۰" against "۵۹۰٬۰۰۰" reads "+۵۰۰".
//
// A price is a number when, trimmed of spaces, it is an optional sign ("+", "-" or U+2212)
// followed by digits of one family (ASCII, Arabic-Indic U+0660-0669 or Extended Arabic-Indic,
// the Persian, U+06F0-06F9), with thousands separators ("," or U+066C, each between digits)
// and at most one decimal point ("." or U+066B) before at least one digit. Anything else (an
// empty cell, "N/A", "1.2.3", digits of two families) is compared as text: changed or not.
//
// Text is UTF-8 as received; an ill-formed sequence makes the price text, never a number.
//
// Error contract: nothing here throws except on allocation failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::rates {

// A price read as an exact decimal, and how it was written.
struct DecimalPrice {
    bool negative = false;
    std::string digits; // ASCII, without leading zeros ("0" for zero); the point removed
    int scale = 0;      // how many of digits stand after the point
    // How the service writes numbers: the zero of its digits (U+0030, U+0660 or U+06F0), its
    // thousands separator (0: none was used) and its decimal point.
    char32_t zero = U'0';
    char32_t thousands = 0;
    char32_t point = U'.';
};

std::optional<DecimalPrice> readPrice(std::string_view utf8);

struct PriceChange {
    enum class Kind {
        Same,    // equal as numbers ("1,000" and "1000.0"), or the same text
        Up,      // both numbers, the later greater
        Down,    // both numbers, the later smaller
        Changed, // not both numbers, and the texts differ
        Added,   // no earlier price
        Removed, // no later price
    };
    Kind kind = Kind::Same;
    // For Up and Down: the difference with its sign, written as the later price is ("+500",
    // "-1,250.5", "+۵۰۰"), and the difference against the earlier price in percent, rounded
    // half away from zero to two decimals ("+0.08%"); percent is empty when the earlier price
    // is zero, and for numbers of more than a thousand digits (its division is quadratic).
    std::string delta;
    std::string percent;
};

// before, after: the prices of the two calls; nullopt where a call did not have the rate.
PriceChange comparePrices(std::optional<std::string_view> before,
                          std::optional<std::string_view> after);

// What the change says in words, for a tooltip and a screen reader: "up 500 from 589,500
// (+0.08%) since 14:03:21", "down 3 from 120 (-2.50%) since ...", "unchanged since ...",
// "changed from N/A since ...", "new since ...", "gone since ..."; since: the earlier call's
// time as the window shows it. before is the earlier price, as received.
std::string describeChange(const PriceChange& change, std::string_view before,
                           std::string_view since);

} // namespace halvo::rates

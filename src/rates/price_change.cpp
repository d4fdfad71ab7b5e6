#include "halvo/rates/price_change.h"

#include "halvo/text/utf.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace halvo::rates {

namespace {

constexpr char32_t kMinusSign = U'\u2212';
constexpr char32_t kArabicThousands = U'\u066C';
constexpr char32_t kArabicPoint = U'\u066B';
constexpr char32_t kArabicZero = U'\u0660';
constexpr char32_t kPersianZero = U'\u06F0';
constexpr char32_t kNoBreakSpace = U'\u00A0';
// The percentage is a long division, quadratic in the digits: a price longer than this (which
// no service writes, but a reply may hold) gets its delta and no percentage.
constexpr std::size_t kPercentDigitLimit = 1000;

bool isSpace(char32_t cp) {
    return cp == U' ' || cp == U'\t' || cp == kNoBreakSpace;
}

// The zero of the family cp is a digit of, or 0.
char32_t zeroOf(char32_t cp) {
    for (const char32_t zero : {U'0', kArabicZero, kPersianZero}) {
        if (cp >= zero && cp <= zero + 9) {
            return zero;
        }
    }
    return 0;
}

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    if (!text::isWellFormedUtf8(utf8)) {
        return out;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        out.push_back(text::nextCodePoint(utf8, i));
    }
    const auto notSpace = [](char32_t cp) { return !isSpace(cp); };
    out.erase(out.begin(), std::find_if(out.begin(), out.end(), notSpace));
    out.erase(std::find_if(out.rbegin(), out.rend(), notSpace).base(), out.end());
    return out;
}

// Reads what follows the sign; false when it is not a number's body.
bool readBody(const std::vector<char32_t>& cps, std::size_t i, DecimalPrice& price) {
    bool sawPoint = false;
    bool lastWasDigit = false;
    std::size_t digitsAfterPoint = 0;
    for (; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        if (const char32_t zero = zeroOf(cp)) {
            if (!price.digits.empty() && zero != price.zero) {
                return false;
            }
            price.zero = zero;
            price.digits.push_back(static_cast<char>('0' + (cp - zero)));
            digitsAfterPoint += sawPoint ? 1 : 0;
            lastWasDigit = true;
        } else if ((cp == U',' || cp == kArabicThousands) && !sawPoint && lastWasDigit &&
                   (price.thousands == 0 || price.thousands == cp)) {
            price.thousands = cp;
            lastWasDigit = false;
        } else if ((cp == U'.' || cp == kArabicPoint) && !sawPoint &&
                   (lastWasDigit || price.digits.empty())) {
            price.point = cp;
            sawPoint = true;
            lastWasDigit = false;
        } else {
            return false;
        }
    }
    // A separator must stand between digits, and a point before at least one.
    price.scale = static_cast<int>(digitsAfterPoint);
    return lastWasDigit && (!sawPoint || digitsAfterPoint > 0);
}

void dropLeadingZeros(DecimalPrice& price) {
    // Keep the integer part's last digit and every digit after the point.
    const std::size_t keep = static_cast<std::size_t>(price.scale) + 1;
    std::size_t lead = 0;
    while (lead + keep < price.digits.size() && price.digits[lead] == '0') {
        ++lead;
    }
    price.digits.erase(0, lead);
    if (price.digits.size() < keep) {
        price.digits.insert(0, keep - price.digits.size(), '0');
    }
}

bool isZero(const DecimalPrice& price) {
    return price.digits.find_first_not_of('0') == std::string::npos;
}

// Magnitudes as digit strings of the same scale.
std::string scaled(const DecimalPrice& price, int scale) {
    return price.digits + std::string(static_cast<std::size_t>(scale - price.scale), '0');
}

int compareMagnitudes(std::string_view a, std::string_view b) {
    const auto strip = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string addMagnitudes(std::string_view a, std::string_view b) {
    std::string out;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int da = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        const int sum = da + db + carry;
        out.push_back(static_cast<char>('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// a - b for a >= b.
std::string subtractMagnitudes(std::string_view a, std::string_view b) {
    std::string out;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0 ? 1 : 0;
        out.push_back(static_cast<char>('0' + d + 10 * borrow));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Signed difference after - before, as a sign and a magnitude at `scale`.
struct Signed {
    bool negative = false;
    std::string magnitude;
};

Signed signedAdd(Signed a, Signed b) {
    if (a.negative == b.negative) {
        return {a.negative, addMagnitudes(a.magnitude, b.magnitude)};
    }
    if (compareMagnitudes(a.magnitude, b.magnitude) >= 0) {
        return {a.negative, subtractMagnitudes(a.magnitude, b.magnitude)};
    }
    return {b.negative, subtractMagnitudes(b.magnitude, a.magnitude)};
}

// numerator * 100 / denominator, rounded half away from zero to two decimals, as digits with
// the point before the last two. Long division on digit strings: the magnitudes are unbounded.
std::string percentDigits(std::string numerator, std::string_view denominator) {
    numerator += "0000"; // times 100, and two decimals
    numerator += "0";    // a third decimal, for rounding
    std::string quotient;
    std::string remainder;
    for (const char digit : numerator) {
        remainder.push_back(digit);
        int q = 0;
        while (compareMagnitudes(remainder, denominator) >= 0) {
            remainder = subtractMagnitudes(remainder, denominator);
            ++q;
        }
        quotient.push_back(static_cast<char>('0' + q));
    }
    const bool roundUp = quotient.back() >= '5';
    quotient.pop_back();
    if (roundUp) {
        quotient = addMagnitudes(quotient, "1");
    }
    const std::size_t first = quotient.find_first_not_of('0');
    quotient = first == std::string::npos ? "0" : quotient.substr(first);
    if (quotient.size() < 3) {
        quotient.insert(0, 3 - quotient.size(), '0');
    }
    return quotient;
}

// digits (ASCII) with `scale` of them after the point, written as `style` writes numbers.
std::string written(std::string digits, int scale, const DecimalPrice& style) {
    const std::size_t integerLength = digits.size() - static_cast<std::size_t>(scale);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i == integerLength && scale > 0) {
            text::appendUtf8(out, style.point);
        } else if (i > 0 && i < integerLength && style.thousands != 0 &&
                   (integerLength - i) % 3 == 0) {
            text::appendUtf8(out, style.thousands);
        }
        text::appendUtf8(out, style.zero + static_cast<char32_t>(digits[i] - '0'));
    }
    return out;
}

std::string trimmedDigits(std::string digits, int& scale) {
    // Trailing zeros after the point say nothing of a difference: "+500" rather than "+500.00".
    while (scale > 0 && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    const std::size_t integerLength = digits.size() - static_cast<std::size_t>(scale);
    std::size_t lead = 0;
    while (lead + 1 < integerLength && digits[lead] == '0') {
        ++lead;
    }
    return digits.substr(lead);
}

// How the service writes numbers: as the later price does, and where that one shows no
// separator or point, as the earlier one did.
DecimalPrice styleOf(const DecimalPrice& before, const DecimalPrice& after) {
    DecimalPrice style = after;
    if (style.thousands == 0) {
        style.thousands = before.thousands;
    }
    if (after.scale == 0 && before.scale > 0) {
        style.point = before.point;
    }
    return style;
}

PriceChange numericChange(const DecimalPrice& before, const DecimalPrice& after) {
    const int scale = std::max(before.scale, after.scale);
    const Signed difference = signedAdd({after.negative, scaled(after, scale)},
                                        {!before.negative, scaled(before, scale)});
    PriceChange change;
    if (compareMagnitudes(difference.magnitude, "0") == 0) {
        change.kind = PriceChange::Kind::Same;
        return change;
    }
    change.kind = difference.negative ? PriceChange::Kind::Down : PriceChange::Kind::Up;
    const std::string sign = difference.negative ? "-" : "+";
    int deltaScale = scale;
    const std::string deltaDigits = trimmedDigits(difference.magnitude, deltaScale);
    change.delta = sign + written(deltaDigits, deltaScale, styleOf(before, after));
    if (!isZero(before) && difference.magnitude.size() <= kPercentDigitLimit &&
        before.digits.size() + static_cast<std::size_t>(scale) <= kPercentDigitLimit) {
        // Against the earlier price's magnitude: a fall from -10 to -20 is -100%, not +100%.
        const std::string percent = percentDigits(difference.magnitude, scaled(before, scale));
        DecimalPrice plain;
        change.percent = sign + written(percent, 2, plain) + "%";
    }
    return change;
}

} // namespace

std::optional<DecimalPrice> readPrice(std::string_view utf8) {
    const std::vector<char32_t> cps = codePoints(utf8);
    if (cps.empty()) {
        return std::nullopt;
    }
    DecimalPrice price;
    std::size_t i = 0;
    if (cps[0] == U'+' || cps[0] == U'-' || cps[0] == kMinusSign) {
        price.negative = cps[0] != U'+';
        ++i;
    }
    if (!readBody(cps, i, price)) {
        return std::nullopt;
    }
    dropLeadingZeros(price);
    if (isZero(price)) {
        price.negative = false; // "-0" is zero
    }
    return price;
}

PriceChange comparePrices(std::optional<std::string_view> before,
                          std::optional<std::string_view> after) {
    PriceChange change;
    if (!before || !after) {
        change.kind = !before && after   ? PriceChange::Kind::Added
                      : before && !after ? PriceChange::Kind::Removed
                                         : PriceChange::Kind::Same;
        return change;
    }
    const std::optional<DecimalPrice> was = readPrice(*before);
    const std::optional<DecimalPrice> now = readPrice(*after);
    if (was && now) {
        return numericChange(*was, *now);
    }
    change.kind = *before == *after ? PriceChange::Kind::Same : PriceChange::Kind::Changed;
    return change;
}

std::string describeChange(const PriceChange& change, std::string_view before,
                           std::string_view since) {
    const std::string when = " since " + std::string(since);
    switch (change.kind) {
    case PriceChange::Kind::Same:
        return "unchanged" + when;
    case PriceChange::Kind::Up:
    case PriceChange::Kind::Down: {
        std::string line = change.kind == PriceChange::Kind::Up ? "up " : "down ";
        line += std::string_view(change.delta).substr(1); // the word says the sign
        line += " from " + std::string(before);
        if (!change.percent.empty()) {
            line += " (" + change.percent + ")";
        }
        return line + when;
    }
    case PriceChange::Kind::Changed:
        return "changed from " + std::string(before) + when;
    case PriceChange::Kind::Added:
        return "new" + when;
    case PriceChange::Kind::Removed:
        return "gone" + when;
    }
    return {};
}

} // namespace halvo::rates

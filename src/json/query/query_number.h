// Exact comparison of two JSON number literals by their decimal value, without converting them
// to binary floating point: 1, 1.0 and 10e-1 are equal, and two long literals that differ far
// right of the 17th digit still differ. Both texts must be JSON numbers (the parse and the
// query's own parse make sure of it).
#pragma once

#include "query_text.h"

#include <cstdint>

namespace halvo::json::query {

namespace number_detail {

// A number as sign, significant digits (no leading or trailing zeros) and the decimal
// position of its first digit: value = 0.d1d2...dn * 10^order.
struct Decimal {
    bool negative = false;
    Text intPart, fracPart; // the literal's digit runs
    std::size_t first = 0;  // index of the first significant digit in intPart + fracPart
    std::size_t count = 0;  // number of significant digits (0: the value is zero)
    std::int64_t order = 0;

    Unit digit(std::size_t k) const noexcept {
        const std::size_t i = first + k;
        return i < intPart.size() ? intPart[i] : fracPart[i - intPart.size()];
    }
};

inline Decimal decimalOf(Text t) noexcept {
    Decimal d;
    std::size_t i = 0;
    if (i < t.size() && t[i] == u'-') {
        d.negative = true;
        ++i;
    }
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
        ++i;
    d.intPart = t.substr(intStart, i - intStart);
    if (i < t.size() && t[i] == u'.') {
        const std::size_t fracStart = ++i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        d.fracPart = t.substr(fracStart, i - fracStart);
    }
    std::int64_t exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool negExp = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            negExp = t[i++] == u'-';
        // Exponents past this bound compare by order alone; the digits are never looked at.
        constexpr std::int64_t kCap = std::int64_t{1} << 50;
        for (; i < t.size(); ++i)
            if (exponent < kCap)
                exponent = exponent * 10 + (t[i] - u'0');
        if (negExp)
            exponent = -exponent;
    }
    const std::size_t total = d.intPart.size() + d.fracPart.size();
    auto at = [&](std::size_t k) {
        return k < d.intPart.size() ? d.intPart[k] : d.fracPart[k - d.intPart.size()];
    };
    std::size_t lead = 0;
    while (lead < total && at(lead) == u'0')
        ++lead;
    std::size_t end = total;
    while (end > lead && at(end - 1) == u'0')
        --end;
    d.first = lead;
    d.count = end - lead;
    d.order =
        static_cast<std::int64_t>(d.intPart.size()) - static_cast<std::int64_t>(lead) + exponent;
    return d;
}

} // namespace number_detail

// -1, 0 or 1 as A is less than, equal to or greater than B.
inline int compareNumbers(Text a, Text b) noexcept {
    using number_detail::Decimal;
    const Decimal x = number_detail::decimalOf(a);
    const Decimal y = number_detail::decimalOf(b);
    const bool xZero = x.count == 0, yZero = y.count == 0;
    if (xZero || yZero) {
        if (xZero && yZero)
            return 0;
        if (xZero)
            return y.negative ? 1 : -1;
        return x.negative ? -1 : 1;
    }
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    const int sign = x.negative ? -1 : 1;
    if (x.order != y.order)
        return x.order < y.order ? -sign : sign;
    const std::size_t n = x.count < y.count ? x.count : y.count;
    for (std::size_t k = 0; k < n; ++k) {
        const Unit p = x.digit(k), q = y.digit(k);
        if (p != q)
            return p < q ? -sign : sign;
    }
    if (x.count == y.count)
        return 0;
    return x.count < y.count ? -sign : sign;
}

} // namespace halvo::json::query

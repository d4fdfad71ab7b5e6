// The pass reads tokens as the parse would, without checking their order: a string followed by
// a colon is a member name, every other string, number, literal and opening bracket a value.
#include "halvo/json/json_cost.h"

#include "halvo/json/json_value.h"
#include "halvo/text/json_whitespace.h"

#include <limits>

namespace halvo::json {
namespace {

constexpr std::uint64_t kRecordBytes = detail::kValueRecordSize;

bool isNumberByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The UTF-16 bytes the model keeps for a text of about `units` units outside its record.
std::uint64_t outOfRecordBytes(std::uint64_t units) {
    if (units <= detail::kInlineUnits)
        return 0;
    return (units * 2 + 7) / 8 * 8;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

} // namespace

TJSONModelCost estimateModelCost(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    TJSONModelCost cost;
    std::uint64_t textBytes = 0;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '"') {
            const unsigned char* const start = ++p;
            while (p < end && *p != '"')
                p += *p == '\\' && p + 1 < end ? 2 : 1;
            // Bytes stand for units here: escapes and multi-byte characters take more bytes than
            // the units they give, so this errs on the large side.
            textBytes += outOfRecordBytes(static_cast<std::uint64_t>(p - start));
            if (p < end)
                ++p;
            const unsigned char* after = p;
            while (after < end && halvo::text::isJsonWhitespace(*after))
                ++after;
            if (after < end && *after == ':')
                ++cost.names;
            else
                ++cost.values;
        } else if (isNumberByte(c)) {
            const unsigned char* const start = p;
            while (p < end && isNumberByte(*p))
                ++p;
            textBytes += outOfRecordBytes(static_cast<std::uint64_t>(p - start));
            ++cost.values;
        } else if (c == '[' || c == '{') {
            ++cost.values;
            ++p;
        } else if (c >= 'a' && c <= 'z') {
            while (p < end && *p >= 'a' && *p <= 'z')
                ++p;
            ++cost.values;
        } else {
            ++p;
        }
    }
    const std::uint64_t records = cost.values + cost.names;
    cost.modelBytes = saturatingAdd(records * kRecordBytes, textBytes);
    cost.peakBytes = saturatingAdd(cost.modelBytes, records * kRecordBytes);
    return cost;
}

bool mayExceedBudget(std::uint64_t textBytes, std::uint64_t budget) noexcept {
    // The most a byte of text can cost: values and names take two bytes at least ("1," or
    // "":), each two records in the peak (16 bytes a byte), and a text out of its record a
    // little over two bytes a byte; 24 leaves room for the rounding.
    constexpr std::uint64_t kMostBytesPerTextByte = 24;
    constexpr std::uint64_t kSmallest = 64;
    if (textBytes > (std::numeric_limits<std::uint64_t>::max() - kSmallest) / kMostBytesPerTextByte)
        return true;
    return textBytes * kMostBytesPerTextByte + kSmallest > budget;
}

} // namespace halvo::json

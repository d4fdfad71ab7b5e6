/*
 * Builds JSON reply bodies as plain strings: one fixed list of twenty rates, and three bodies that
 * repeat generated records until they are about as long as the caller asks. Output depends only on
 * the arguments, so equal calls give equal text. The growing builders share one pattern: append a
 * record while the text is short of the target by more than a margin, count the records, then wrap
 * them in an envelope whose total needs that count. The requested size is therefore approximate,
 * and even a request for zero bytes yields one record.
 */
#include "halvo/fake_service/rates_reply.h"

#include <array>
#include <cstdio>

namespace halvo::fake {
namespace {

// The table below states its length as 20, so removing a row without lowering that number would
// leave a null slug, which appendItem cannot append.
struct Rate {
    const char* slug;
    // Kept as text because the grouping commas would not be valid in a JSON number.
    const char* price;
};

// Unknown slugs stand between known ones, as the live service mixes in rates the tool ignores.
constexpr std::array<Rate, 20> kRates{{
    {"ons_gold", "2,034.50"},
    {"ons_silver", "23.18"},
    {"ons_platinum", "921.40"},
    {"mesghal_gold", "117,850,000"},
    {"gold18", "27,205,000"},
    {"gold24", "36,272,000"},
    {"btc", "42,118.00"},
    {"sekebaharazadi", "283,500,000"},
    {"sekeemami", "297,000,000"},
    {"nimseke", "162,000,000"},
    {"robseke", "101,000,000"},
    {"geramiseke", "48,500,000"},
    {"usd", "497,300"},
    {"eur", "540,100"},
    {"ons_palladium", "1,012.75"},
    {"aed", "135,400"},
    {"gbp", "628,900"},
    {"chf", "566,200"},
    {"try", "16,050"},
    {"cad", "367,800"},
}};

// "۱۴۰۱/۱۲/۰۴ ۱۰:۳۰" with the minute varied: Persian digits, as the service writes its times.
std::string persianTime(unsigned minute) {
    // Strings, not characters: a Persian digit takes more than one byte in UTF-8, so it cannot be
    // computed from '0'.
    static const char* const kDigits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string text = "۱۴۰۱/۱۲/۰۴ ۱۰:";
    // Minutes wrap within the hour: 57 gives the digits 5 and 7, and 65 gives 0 and 5.
    text += kDigits[(minute / 10) % 6];
    text += kDigits[minute % 10];
    return text;
}

// Nothing is escaped here, so slug, price and time must hold no quotes, backslashes or control
// characters.
void appendItem(std::string& out, const char* slug, const std::string& price,
                const std::string& time) {
    out += "{\"slug\":\"";
    out += slug;
    out += "\",\"p\":\"";
    out += price;
    out += "\",\"t\":\"";
    out += time;
    out += "\"}";
}

} // namespace

std::string realisticReply() {
    std::string items;
    unsigned minute = 0;
    for (const Rate& rate : kRates) {
        // The comma goes before each record but the first, which leaves no trailing comma for a
        // JSON parser to reject.
        if (!items.empty())
            items += ',';
        appendItem(items, rate.slug, rate.price, persianTime(minute));
        // Twenty rates in steps of three run from minute 0 to 57, so each rate has its own time.
        minute += 3;
    }
    return "{\"total\":" + std::to_string(kRates.size()) + ",\"items\":[" + items + "]}";
}

std::string recordReply(std::size_t bytes) {
    static const char* const kNown[] = {"ons_gold",
                                        "ons_silver",
                                        "ons_platinum",
                                        "mesghal_gold",
                                        "gold18",
                                        "gold24",
                                        "sekebaharazadi",
                                        "sekeemami",
                                        "nimseke",
                                        "robseke",
                                        "geramiseke",
                                        "usd",
                                        "eur",
                                        "aed",
                                        "gbp",
                                        "chf",
                                        "try"};
    std::string items;
    // The last record may pass the target by some bytes; the spare room spares a reallocation.
    items.reserve(bytes + 128);
    std::size_t count = 0;
    char price[32];
    // A record starts only while more than 40 bytes are missing. The count test forces the first
    // one, so the list is not empty for a small target.
    while (items.size() + 40 < bytes || count == 0) {
        if (count)
            items += ',';
        // Always seven characters: record 0 gives 100,000, record 899 gives 999,899 and record 900
        // gives 100,900.
        std::snprintf(price, sizeof price, "%zu,%03zu", 100 + count % 900, count % 1000);
        // Slugs repeat once the list is used up: record 17 is ons_gold again.
        appendItem(items, kNown[count % std::size(kNown)], price,
                   persianTime(static_cast<unsigned>(count % 60)));
        ++count;
    }
    return "{\"total\":" + std::to_string(count) + ",\"items\":[" + items + "]}";
}

std::string ratesLikeReply(std::size_t bytes) {
    struct Titled {
        const char* slug;
        const char* title;
    };
    // The live service's mix: mostly catalogued rates, a few it adds that the tool ignores.
    static constexpr Titled kTitled[] = {
        {"ons_gold", "انس طلا"},
        {"ons_silver", "انس نقره"},
        {"ons_platinum", "انس پلاتین"},
        {"mesghal_gold", "مثقال طلا"},
        {"gold18", "طلای ۱۸ عیار"},
        {"gold24", "طلای ۲۴ عیار"},
        {"btc", "بیت کوین"},
        {"sekebaharazadi", "سکه بهار آزادی"},
        {"sekeemami", "سکه امامی"},
        {"nimseke", "نیم سکه"},
        {"robseke", "ربع سکه"},
        {"geramiseke", "سکه گرمی"},
        {"usd", "دلار آمریکا"},
        {"eur", "یورو"},
        {"ons_palladium", "انس پالادیوم"},
        {"aed", "درهم امارات"},
        {"gbp", "پوند انگلیس"},
        {"chf", "فرانک سوئیس"},
        {"try", "لیر ترکیه"},
        {"cad", "دلار کانادا"},
    };
    // Cycles with period three while the titles cycle with period twenty, so a slug meets a
    // different trend on its next turn.
    static const char* const kTrend[] = {"افزایش", "کاهش", "ثابت"};
    std::string items;
    items.reserve(bytes + 256);
    std::size_t count = 0;
    char number[32];
    // The margin is wider than in recordReply because the title, trend and nested object make each
    // record longer.
    while (items.size() + 160 < bytes || count == 0) {
        const Titled& rate = kTitled[count % std::size(kTitled)];
        if (count)
            items += ',';
        items += "{\"slug\":\"";
        items += rate.slug;
        items += "\",\"title\":\"";
        items += rate.title;
        std::snprintf(number, sizeof number, "%zu,%03zu", 100 + count % 900, count % 1000);
        items += "\",\"p\":\"";
        items += number;
        items += "\",\"t\":\"";
        items += persianTime(static_cast<unsigned>(count % 60));
        // Reuses the buffer, which is fine because the price has already been copied into items.
        // The change carries no sign; the direction stands only in d.
        std::snprintf(number, sizeof number, "%zu", count % 1000);
        items += "\",\"ch\":{\"v\":";
        items += number;
        items += ",\"d\":\"";
        items += kTrend[count % std::size(kTrend)];
        items += "\"}}";
        ++count;
    }
    return "{\"total\":" + std::to_string(count) + ",\"items\":[" + items + "]}";
}

// Puts the bulk into rows of bare JSON numbers, beside a single ordinary usd record, so the size
// comes from number parsing instead of strings.
std::string numberReply(std::size_t bytes) {
    std::string series;
    series.reserve(bytes + 128);
    std::size_t n = 0;
    char number[32];
    while (series.size() + 40 < bytes || n == 0) {
        if (n)
            series += ',';
        series += '[';
        for (int k = 0; k < 8; ++k) {
            if (k)
                series += ',';
            // Row 0 holds 0.00 to 7.00 and row 1 holds 8.01 to 15.01. The whole part returns to 0
            // at row 12500, and the padding keeps two decimals.
            std::snprintf(number, sizeof number, "%zu.%02zu", (n * 8 + k) % 100000, n % 100);
            series += number;
        }
        series += ']';
        ++n;
    }
    return "{\"total\":1,\"items\":[{\"slug\":\"usd\",\"p\":\"497,300\",\"t\":\"" + persianTime(0) +
           "\"}],\"series\":[" + series + "]}";
}

} // namespace halvo::fake

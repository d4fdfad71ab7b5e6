#include "rates_reply_fixture.h"

#include "halvo/rates/rate_symbols.h"

#include <cstdio>

using halvo::rates::TRateSymbol;

namespace bench {
namespace {

// "۱۴۰۱/۱۲/۰۴ ۱۰:MM" in Persian digits, the way the service writes its times.
std::string persianTime(std::size_t minute) {
    static const char* const kDigits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string text = "۱۴۰۱/۱۲/۰۴ ۱۰:";
    text += kDigits[(minute / 10) % 6];
    text += kDigits[minute % 10];
    return text;
}

} // namespace

std::string makeRatesReply(std::size_t targetBytes, std::size_t* entries) {
    std::string items;
    items.reserve(targetBytes + 128);
    std::size_t count = 0;
    char price[32];
    while (items.size() + 40 < targetBytes || count == 0) {
        if (count)
            items += ',';
        const TRateSymbol& symbol = RateSymbols[count % RateSymbols.size()];
        std::snprintf(price, sizeof price, "%zu,%03zu", 100 + count % 900, count % 1000);
        items += "{\"slug\":\"";
        items += symbol.slug.toString().toStdString();
        items += "\",\"p\":\"";
        items += price;
        items += "\",\"t\":\"";
        items += persianTime(count % 60);
        items += "\"}";
        ++count;
    }
    if (entries)
        *entries = count;
    return "{\"total\":" + std::to_string(count) + ",\"items\":[" + items + "]}";
}

} // namespace bench

/*
 * Builds JSON text by appending to one string, drawing values from a generator that starts from
 * the same state on every call, so equal arguments give equal text. Both makers test the size only
 * between whole items, so they overshoot the target slightly and give one item even for a target
 * of 0. The order of the draws is part of the output: adding or moving one changes the values
 * after it. The indenter works character by character without parsing, so it relies on well-formed
 * input.
 */
#include "json_fixtures.h"

#include <cstdint>

namespace bench {

namespace {

// A small deterministic generator (Knuth's MMIX constants).
struct Lcg {
    std::uint64_t state = 0x853C49E6748FEA9BULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator modulo 2^64 repeat after short cycles, and callers take
        // small remainders such as % 2, so only the top 31 bits are returned.
        return static_cast<std::uint32_t>(state >> 33);
    }
};

const char* const kSlugs[] = {"usd", "eur", "gbp", "aed", "try", "cny", "ons", "sekee"};
// Persian titles, UTF-8.
const char* const kTitles[] = {
    "\xd8\xaf\xd9\x84\xd8\xa7\xd8\xb1 \xd8\xa2\xd9\x85\xd8\xb1\xdb\x8c\xda\xa9\xd8\xa7",
    "\xdb\x8c\xd9\x88\xd8\xb1\xd9\x88",
    "\xd8\xb3\xda\xa9\xd9\x87 \xd8\xa7\xd9\x85\xd8\xa7\xd9\x85\xdb\x8c",
    "\xd8\xb7\xd9\x84\xd8\xa7\xdb\x8c \xdb\xb1\xdb\xb8 \xd8\xb9\xdb\x8c\xd8\xa7\xd8\xb1"};

} // namespace

std::string makeRecordJson(std::size_t targetBytes) {
    Lcg rng;
    std::string out = "{\"total\":0,\"items\":[";
    std::size_t n = 0;
    while (out.size() < targetBytes || n == 0) {
        if (n > 0)
            out += ',';
        out += "{\"id\":";
        out += std::to_string(rng.next() % 100000);
        out += ",\"slug\":\"";
        out += kSlugs[rng.next() % 8];
        out += "\",\"title\":\"";
        out += kTitles[rng.next() % 4];
        out += "\",\"p\":\"";
        out += std::to_string(rng.next() % 900000 + 1000);
        // The + 1 keeps the day within 01 to 09; the minutes below run from 30 to 39.
        out += "\",\"t\":\"1401/12/0";
        out += std::to_string(rng.next() % 9 + 1);
        out += " 10:3";
        out += std::to_string(rng.next() % 10);
        out += "\",\"d\":-0.";
        out += std::to_string(rng.next() % 100);
        out += rng.next() % 2 ? ",\"ok\":true" : ",\"ok\":false";
        out += ",\"tags\":[\"a\",null]}";
        ++n;
    }
    out += "]}";
    // Index 9 is the placeholder 0 after {"total": and the count is known only now; 12 records
    // turn it into "total":12.
    out.replace(9, 1, std::to_string(n));
    return out;
}

std::string makeNumberJson(std::size_t targetBytes) {
    Lcg rng;
    std::string out = "[";
    std::size_t rows = 0;
    while (out.size() < targetBytes || rows == 0) {
        if (rows++ > 0)
            out += ',';
        out += '[';
        for (int i = 0; i < 16; ++i) {
            if (i > 0)
                out += ',';
            const std::uint32_t r = rng.next();
            // One draw picks the shape and also supplies the digits: 1234565 leaves 1 and gives
            // -34565.46, 1234566 leaves 2 and gives 6.566e-6.
            switch (r % 4) {
            case 0:
                out += std::to_string(r % 1000);
                break;
            case 1:
                out += '-';
                out += std::to_string(r % 100000);
                out += '.';
                out += std::to_string(r % 97);
                break;
            case 2:
                out += std::to_string(r % 10);
                out += '.';
                out += std::to_string(r % 1000);
                out += "e-";
                out += std::to_string(r % 12);
                break;
            default:
                out += std::to_string(r);
                break;
            }
        }
        out += ']';
    }
    out += ']';
    return out;
}

std::string Indent(std::string_view compact) {
    std::string out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool inString = false;
    // Reads depth by reference, so callers must change depth first.
    auto newline = [&] {
        out += '\n';
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
    };
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out += c;
            // An escaped character is copied along with its backslash, so \" does not end the
            // string.
            if (c == '\\' && i + 1 < compact.size())
                out += compact[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out += c;
            break;
        case '{':
        case '[':
            out += c;
            ++depth;
            newline();
            break;
        case '}':
        case ']':
            // Lowered first so that the closer lines up with its opening line; [] becomes three
            // lines, the middle one only spaces. Brackets must balance, as a negative depth would
            // wrap to a huge count.
            --depth;
            newline();
            out += c;
            break;
        case ',':
            out += c;
            newline();
            break;
        case ':':
            out += " : ";
            break;
        default:
            out += c;
        }
    }
    out += '\n';
    return out;
}

} // namespace bench

/*
 * Finds control characters in UTF-16 text and spells them out as bracketed names. One predicate
 * decides what counts as a control, both for the scan that looks for any and for the loop that
 * rewrites, so the two can't disagree. The names come from two tables indexed by code point and a
 * switch for the bidirectional controls.
 */
#include "halvo/text/visible_controls.h"

namespace halvo::text {
namespace {

// The names Unicode gives the C0 controls' abbreviations (ISO 6429).
constexpr std::u16string_view kC0Names[32] = {
    u"NUL", u"SOH", u"STX", u"ETX", u"EOT", u"ENQ", u"ACK", u"BEL", u"BS",  u"HT",  u"LF",
    u"VT",  u"FF",  u"CR",  u"SO",  u"SI",  u"DLE", u"DC1", u"DC2", u"DC3", u"DC4", u"NAK",
    u"SYN", u"ETB", u"CAN", u"EM",  u"SUB", u"ESC", u"FS",  u"GS",  u"RS",  u"US"};

// The position is the code point less 0x80, so the order must stay: 0x9B takes entry 27, CSI.
constexpr std::u16string_view kC1Names[32] = {
    u"PAD", u"HOP", u"BPH", u"NBH", u"IND", u"NEL", u"SSA", u"ESA", u"HTS", u"HTJ", u"VTS",
    u"PLD", u"PLU", u"RI",  u"SS2", u"SS3", u"DCS", u"PU1", u"PU2", u"STS", u"CCH", u"MW",
    u"SPA", u"EPA", u"SOS", u"SGC", u"SCI", u"CSI", u"ST",  u"OSC", u"PM",  u"APC"};

// A control added to these predicates needs a name in controlAbbreviation too, or its mark would
// be an empty pair of brackets.
bool marked(char32_t cp, ControlMarks which) noexcept {
    return isBidiControl(cp) || (which == ControlMarks::BidiAndC0C1 && isC0C1Control(cp));
}

} // namespace

// The views point at string literals, so they stay valid after the call.
std::u16string_view controlAbbreviation(char32_t cp) noexcept {
    if (cp < 0x20)
        return kC0Names[cp];
    if (cp == 0x7F)
        return u"DEL";
    if (cp >= 0x80 && cp <= 0x9F)
        return kC1Names[cp - 0x80];
    switch (cp) {
    case 0x061C:
        return u"ALM";
    case 0x200E:
        return u"LRM";
    case 0x200F:
        return u"RLM";
    case 0x202A:
        return u"LRE";
    case 0x202B:
        return u"RLE";
    case 0x202C:
        return u"PDF";
    case 0x202D:
        return u"LRO";
    case 0x202E:
        return u"RLO";
    case 0x2066:
        return u"LRI";
    case 0x2067:
        return u"RLI";
    case 0x2068:
        return u"FSI";
    case 0x2069:
        return u"PDI";
    default:
        return {};
    }
}

// Every control named here is a single BMP unit, so the texts are looked at unit by unit; a
// surrogate is never one of them.
bool hasMarkedControls(std::u16string_view text, ControlMarks which) noexcept {
    for (const char16_t unit : text) {
        if (marked(unit, which))
            return true;
    }
    return false;
}

std::u16string withVisibleControls(std::u16string_view text, ControlMarks which) {
    if (!hasMarkedControls(text, which))
        return std::u16string(text);
    std::u16string out;
    // A three-letter name grows the text by four units, so the spare 16 hold four such marks; with
    // more, the string reallocates.
    out.reserve(text.size() + 16);
    for (const char16_t unit : text) {
        if (!marked(unit, which)) {
            out += unit;
            continue;
        }
        out += kMarkOpen;
        out += controlAbbreviation(unit);
        out += kMarkClose;
    }
    return out;
}

} // namespace halvo::text

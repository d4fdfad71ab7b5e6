// How text from the network is shown when it holds characters that would act instead of being
// read: the bidirectional controls reorder what follows them (a price "\u202E0001" would read
// 1000), and C0/C1 controls show as nothing or break a line. A view shows each of them as a
// mark that names it, so what is read is what was received, in the order received; copies of a
// value keep the exact characters. Plain C++, no Qt.
//
// Error contract: the predicates never throw; the functions that return a std::u16string throw
// only std::bad_alloc (or std::length_error).
#pragma once

#include <string>
#include <string_view>

namespace halvo::text {

// U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069.
constexpr bool isBidiControl(char32_t cp) noexcept {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// U+0000..U+001F, U+007F, U+0080..U+009F.
constexpr bool isC0C1Control(char32_t cp) noexcept {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// What a mark calls the control: "RLO", "LRI", "NUL", "LF", "DEL", ... ("U+0085" style for the
// C1 controls without a short name); an empty view for any other code point.
std::u16string_view controlAbbreviation(char32_t cp) noexcept;

enum class ControlMarks {
    Bidi,        // only the bidirectional controls: text whose own line breaks and tabs are handled
    BidiAndC0C1, // every control above: one-line texts (labels, cells, tooltips, header values)
};

// Whether text holds anything that withVisibleControls would change.
bool hasMarkedControls(std::u16string_view text, ControlMarks which) noexcept;

// The text with each control replaced by its abbreviation between U+27E8 and U+27E9
// ("\u27E8RLO\u27E9"); text without one is returned as it is.
std::u16string withVisibleControls(std::u16string_view text, ControlMarks which);

// The mark's brackets, for views that paint a control as a boxed code of their own.
inline constexpr char16_t kMarkOpen = u'\u27E8';
inline constexpr char16_t kMarkClose = u'\u27E9';

} // namespace halvo::text

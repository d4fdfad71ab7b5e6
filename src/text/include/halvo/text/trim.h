// The trim of what a user types or pastes into a one-line field (a token, a URL): the code
// points U+0000..U+0020 go from both ends, nothing inside changes. In UTF-8 those code points
// are exactly the bytes up to 0x20, so a byte string trims by its bytes. Plain C++, no Qt (the
// QString form is halvo/text/text_utils.h's trimControls, by the same rule).
//
// Error contract: nothing here fails.
#pragma once

#include <string_view>

namespace halvo::text {

// U+0000..U+0020 (also a byte of UTF-8 or a UTF-16 unit, which stand for themselves there).
constexpr bool isTrimmedControl(char32_t cp) noexcept {
    return cp <= 0x20;
}

// Utf8 without the code points U+0000..U+0020 at either end.
constexpr std::string_view trimControls(std::string_view utf8) noexcept {
    while (!utf8.empty() && isTrimmedControl(static_cast<unsigned char>(utf8.front())))
        utf8.remove_prefix(1);
    while (!utf8.empty() && isTrimmedControl(static_cast<unsigned char>(utf8.back())))
        utf8.remove_suffix(1);
    return utf8;
}

} // namespace halvo::text

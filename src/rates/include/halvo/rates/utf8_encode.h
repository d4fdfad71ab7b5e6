// UTF-16 to UTF-8 for handing the reply text to the JSON value model, which reads UTF-8. A
// surrogate without its partner becomes U+FFFD, as everywhere else a reply is read.
//
// Error contract: nothing here throws; the output buffer must hold utf8Capacity(text) bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace halvo::rates {

// Enough room for any text of that many units: a unit takes at most three bytes (a surrogate
// pair takes four for its two units, a lone one the three of U+FFFD). A larger buffer than needed
// costs nothing where it is mapped memory: only the pages written to are ever backed.
constexpr std::size_t utf8Capacity(std::u16string_view text) noexcept {
    return text.size() * 3;
}

// Writes the UTF-8 form of text to out and returns the number of bytes written.
std::size_t encodeUtf8(std::u16string_view text, char* out) noexcept;

} // namespace halvo::rates

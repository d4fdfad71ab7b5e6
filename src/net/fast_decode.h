// The two byte-to-text decodings that big replies need, done directly rather than through
// ICU's converters: well-formed UTF-8, and ISO-8859-1 (each byte the code point of its value).
// Both write into memory the caller provides, so that the caller decides how the text grows.
//
// Error contract: nothing here throws or allocates; UTF-8 decoding stops at the first sequence
// that is not well-formed and says so, leaving replacement characters to the caller.
#pragma once

#include <cstddef>
#include <string_view>

namespace halvo::net {

struct Utf8Run {
    std::size_t bytesRead = 0;
    std::size_t unitsWritten = 0;
    bool stoppedAtIllFormed = false; // an ill-formed sequence, or one cut off by the end of bytes
};

// Decodes whole well-formed UTF-8 sequences (Unicode's table 3-7) from the front of bytes into
// out, as UTF-16, until a sequence would start at or after `until` or one is not well-formed.
// A sequence that starts before `until` is read to its end, so out needs room for
// min(bytes.size(), until + 3) units.
Utf8Run decodeUtf8Run(std::string_view bytes, std::size_t until, char16_t* out) noexcept;

// Writes each byte as the UTF-16 unit of the same value; out needs room for bytes.size() units.
void widenLatin1(std::string_view bytes, char16_t* out) noexcept;

} // namespace halvo::net

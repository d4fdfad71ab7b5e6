// UTF-16 to UTF-8 for handing the reply text to the JSON value model, which reads UTF-8. Gives
// the same bytes as QString::toUtf8: a surrogate without its partner becomes '?'. Two passes (the
// exact length, then the bytes) so that a 20 MB reply needs one buffer of exactly its size.
//
// Error contract: nothing here throws; EncodeUtf8's output must hold Utf8Length(text) bytes.
#pragma once

#include <cstddef>
#include <string_view>

std::size_t Utf8Length(std::u16string_view text) noexcept;
// Writes the UTF-8 form of text to out and returns the number of bytes written.
std::size_t EncodeUtf8(std::u16string_view text, char* out) noexcept;

// Turns the bytes of a reply body into text by the charset of its Content-Type: a name (or
// alias) of the IANA character-set registry, matched without regard to case, that ICU can
// convert; JSON media types without a charset are UTF-8 (RFC 8259); everything else is read
// byte per character as ISO-8859-1.
//
// Error contract: never throws except on allocation failure; bytes invalid in the chosen
// charset become U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::net {

// The ICU converter name for an IANA charset name or alias; nullopt when it is not one.
std::optional<std::string> converterForCharset(std::string_view charset);

std::u16string decodeBody(std::string_view bytes, std::string_view contentType);

// UTF-8 to text, for the client's own messages.
std::u16string utf8ToText(std::string_view bytes);

// Byte per character (ISO-8859-1), for what a server sent in the head of its reply: the
// status line is shown as received, and the label and the error text must read it alike.
std::u16string latin1ToText(std::string_view bytes);

} // namespace halvo::net

// Turns the bytes of a reply body into UTF-8 text by the charset of its Content-Type: a name
// (or alias) of the IANA character-set registry, matched without regard to case, that ICU can
// convert; JSON media types without a charset are UTF-8 (RFC 8259); everything else is read
// byte per character as ISO-8859-1. A UTF-8 body is kept as received (copied only when it holds
// ill-formed sequences, each of which becomes U+FFFD as halvo/text/utf.h says); any other
// charset is decoded once, by ICU, straight into UTF-8.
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

std::string decodeBody(std::string bytes, std::string_view contentType);

// As above, and the bytes themselves in `received` when the text is not them (another charset,
// or ill-formed UTF-8 repaired); unset when the text is the bytes as received, which are then
// neither copied nor compared.
std::string decodeBody(std::string bytes, std::string_view contentType,
                       std::optional<std::string>& received);

} // namespace halvo::net

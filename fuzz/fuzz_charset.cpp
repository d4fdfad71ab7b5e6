// The reply body decoder over arbitrary input: the bytes up to the first line feed are the
// reply's Content-Type value (media type and parameters, the charset among them), the rest is
// the body. Both the IANA name look-up and the ICU conversion see fuzzed data; the text
// converter's repair gets the body too. Whatever the charset, the result must be well-formed
// UTF-8.
#include "body_decoder.h"
#include "halvo/text/utf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view contentType = input.substr(0, lineEnd);
    const std::string_view body =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    // A byte order mark or a lone shift sequence may decode to nothing, so the text's length
    // says nothing; what is checked is that decoding never fails or touches memory it should not.
    if (!halvo::text::isWellFormedUtf8(halvo::net::decodeBody(std::string(body), contentType)))
        __builtin_trap();
    (void)halvo::net::converterForCharset(contentType);
    if (!halvo::text::isWellFormedUtf8(halvo::text::repairedUtf8(body)))
        __builtin_trap();
    return 0;
}

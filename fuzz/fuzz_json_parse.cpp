// The JSON parse over arbitrary bytes, strict (no whitespace between tokens, as the document
// uses it) and lenient (RFC 8259 whitespace, as the reply reader uses it); whatever parses is
// turned back into text and measured. Two properties are checked on the way:
//   - a text that parses strictly also parses leniently, to the same value;
//   - a strictly parsed ASCII text without escapes comes back unchanged from ToString, since
//     the compact form neither adds whitespace nor escapes anything;
//   - a text that parses with the document's whitespace skipped parses leniently to the same
//     value when the report says nothing beyond RFC 8259 was skipped, and does not parse
//     leniently when it says so: the reply's one parse (TReplyParse) stands on both.
#include "halvo/json/json_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool plainAscii(const std::uint8_t* data, std::size_t size) {
    return std::all_of(data, data + size,
                       [](std::uint8_t byte) { return byte < 0x80 && byte != '\\'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto strict = TJSONObject::ParseJSONValue(data, size, 0);
    halvo::json::TJSONParseOptions lenientOptions;
    lenientOptions.allowWhitespace = true;
    const auto lenient = TJSONObject::ParseJSONValue(data, size, 0, lenientOptions);

    if (lenient) {
        if (lenient->EstimatedByteSize() < 0)
            __builtin_trap();
        (void)lenient->ToString();
    }
    if (strict) {
        if (!lenient)
            __builtin_trap();
        const std::u16string text = strict->ToString();
        if (text != lenient->ToString() ||
            strict->EstimatedByteSize() != lenient->EstimatedByteSize())
            __builtin_trap();
        if (plainAscii(data, size) && text != std::u16string(data, data + size))
            __builtin_trap();
    }

    halvo::json::TJSONParseOptions documentOptions;
    documentOptions.skipDocumentWhitespace = true;
    halvo::json::TJSONParseReport report;
    const auto document = TJSONObject::ParseJSONValue(data, size, 0, documentOptions, &report);
    if (document) {
        if (report.skippedBeyondRfc ? lenient != nullptr
                                    : !lenient || document->ToString() != lenient->ToString())
            __builtin_trap();
    }
    return 0;
}

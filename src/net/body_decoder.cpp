#include "body_decoder.h"

#include "halvo/memory/large_memory.h"
#include "halvo/text/ascii.h"
#include "halvo/text/utf.h"

#include <unicode/ucnv.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <map>
#include <memory>

namespace halvo::net {
namespace {

// Every IANA name and alias that ICU knows, in lower case, with the converter it stands for.
// Built from ICU's own alias table rather than ucnv_open, whose loose name matching would
// accept names that are in no registry.
const std::map<std::string, std::string>& ianaNames() {
    static const std::map<std::string, std::string> kNames = [] {
        std::map<std::string, std::string> result;
        const int32_t count = ucnv_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            const char* available = ucnv_getAvailableName(i);
            UEnumeration* aliases = ucnv_openStandardNames(available, "IANA", &status);
            if (U_FAILURE(status)) {
                continue;
            }
            while (const char* alias = uenum_next(aliases, nullptr, &status)) {
                if (U_FAILURE(status)) {
                    break;
                }
                UErrorCode canonicalStatus = U_ZERO_ERROR;
                const char* converter = ucnv_getCanonicalName(alias, "IANA", &canonicalStatus);
                // An alias that several converters carry belongs to ICU's default one for it.
                const bool canonical = U_SUCCESS(canonicalStatus) && converter != nullptr;
                result.emplace(text::lowerAscii(alias), canonical ? converter : available);
            }
            uenum_close(aliases);
        }
        return result;
    }();
    return kNames;
}

struct ContentType {
    std::string mediaType; // lower case
    std::optional<std::string> charset;
};

// Reads a parameter value, a token or a quoted string (RFC 9110 5.6.6), from the front of text.
std::string takeParameterValue(std::string_view& text) {
    std::string value;
    if (!text.empty() && text.front() == '"') {
        std::size_t i = 1;
        for (; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                ++i;
            }
            value += text[i];
        }
        text.remove_prefix(std::min(i + 1, text.size()));
        const std::size_t semicolon = text.find(';');
        text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon);
        return value;
    }
    const std::size_t end = text.find(';');
    value = text::trimWhitespace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return value;
}

ContentType parseContentType(std::string_view text) {
    ContentType result;
    const std::size_t end = text.find(';');
    result.mediaType = text::lowerAscii(text::trimWhitespace(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    while (!text.empty()) {
        text.remove_prefix(1); // the ';'
        const std::size_t equals = text.find_first_of("=;");
        if (equals == std::string_view::npos || text[equals] == ';') {
            text.remove_prefix(equals == std::string_view::npos ? text.size() : equals);
            continue;
        }
        const std::string name = text::lowerAscii(text::trimWhitespace(text.substr(0, equals)));
        text.remove_prefix(equals + 1);
        text = text::trimWhitespace(text);
        std::string value = takeParameterValue(text);
        if (name == "charset" && !result.charset) {
            result.charset = std::move(value);
        }
    }
    return result;
}

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

ConverterPtr openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status)) {
        converter.reset();
    }
    return converter;
}

// Room for the UTF-8 of n bytes in most charsets (a single-byte charset's Arabic letter takes
// two bytes); a text that needs more grows by doubling.
std::size_t firstGuess(std::size_t n) {
    return n + n / 2 + 16;
}

// The bytes in the charset of converter `from`, decoded by ICU straight into UTF-8 (ICU's
// substitution for what the charset cannot read); nullopt when ICU fails.
std::optional<std::string> convertToUtf8(std::string_view bytes, UConverter* from) {
    const ConverterPtr to = openConverter("UTF-8");
    if (!to) {
        return std::nullopt;
    }
    std::string out(firstGuess(bytes.size()), '\0');
    halvo::adviseHugePages(out.data(), out.size());
    // ICU converts through UTF-16 in this pivot buffer, kept between calls when the output
    // has to grow.
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    const char* source = bytes.data();
    char* target = out.data();
    bool reset = true;
    while (true) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(to.get(), from, &target, out.data() + out.size(), &source,
                       bytes.data() + bytes.size(), pivot, &pivotSource, &pivotTarget,
                       pivot + std::size(pivot), reset, true, &status);
        reset = false;
        const auto used = static_cast<std::size_t>(target - out.data());
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            target = out.data() + used;
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        out.resize(used);
        return out;
    }
}

// A UTF-8 body stays the bytes received; only one with ill-formed sequences is copied, with
// each maximal ill-formed subpart as U+FFFD, and then the bytes as received are kept beside it.
std::string keepUtf8(std::string bytes, std::optional<std::string>& received) {
    if (halvo::text::isWellFormedUtf8(bytes)) {
        return bytes;
    }
    received = std::move(bytes);
    return halvo::text::repairedUtf8(*received);
}

std::optional<std::string> convert(const std::string& bytes, const std::string& converterName) {
    if (converterName == "ISO-8859-1") {
        return halvo::text::latin1ToUtf8(bytes);
    }
    const ConverterPtr converter = openConverter(converterName);
    if (!converter) {
        return std::nullopt;
    }
    return convertToUtf8(bytes, converter.get());
}

// A conversion that gave the bytes back unchanged (ASCII in ISO-8859-1, say) leaves nothing
// to keep.
std::string keptUnlessSame(std::string text, std::string& bytes,
                           std::optional<std::string>& received) {
    if (text != bytes) {
        received = std::move(bytes);
    }
    return text;
}

} // namespace

std::optional<std::string> converterForCharset(std::string_view charset) {
    const auto& names = ianaNames();
    const auto found = names.find(text::lowerAscii(charset));
    if (found == names.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string decodeBody(std::string bytes, std::string_view contentType,
                       std::optional<std::string>& received) {
    received.reset();
    const ContentType type = parseContentType(contentType);
    std::optional<std::string> converter;
    if (type.charset) {
        converter = converterForCharset(*type.charset);
    } else if (type.mediaType == "application/json" || type.mediaType.ends_with("+json")) {
        converter = "UTF-8";
    }
    if (converter == "UTF-8") {
        return keepUtf8(std::move(bytes), received);
    }
    if (converter) {
        if (auto text = convert(bytes, *converter)) {
            return keptUnlessSame(std::move(*text), bytes, received);
        }
    }
    return keptUnlessSame(halvo::text::latin1ToUtf8(bytes), bytes, received);
}

std::string decodeBody(std::string bytes, std::string_view contentType) {
    std::optional<std::string> received;
    return decodeBody(std::move(bytes), contentType, received);
}

} // namespace halvo::net

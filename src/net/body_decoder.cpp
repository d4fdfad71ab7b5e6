#include "net/body_decoder.h"

#include "net/ascii_text.h"

#include <unicode/ucnv.h>
#include <unicode/uenum.h>

#include <map>
#include <memory>

namespace halvo::net {
namespace {

// Every IANA name and alias that ICU knows, in lower case, with the converter it stands for.
// Built from ICU's own alias table rather than ucnv_open, whose loose name matching would
// accept names that are in no registry.
const std::map<std::string, std::string>& ianaNames() {
    static const std::map<std::string, std::string> names = [] {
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
                result.emplace(lowerAscii(alias), canonical ? converter : available);
            }
            uenum_close(aliases);
        }
        return result;
    }();
    return names;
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
    value = trimWhitespace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return value;
}

ContentType parseContentType(std::string_view text) {
    ContentType result;
    const std::size_t end = text.find(';');
    result.mediaType = lowerAscii(trimWhitespace(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    while (!text.empty()) {
        text.remove_prefix(1); // the ';'
        const std::size_t equals = text.find_first_of("=;");
        if (equals == std::string_view::npos || text[equals] == ';') {
            text.remove_prefix(equals == std::string_view::npos ? text.size() : equals);
            continue;
        }
        const std::string name = lowerAscii(trimWhitespace(text.substr(0, equals)));
        text.remove_prefix(equals + 1);
        text = trimWhitespace(text);
        std::string value = takeParameterValue(text);
        if (name == "charset" && !result.charset) {
            result.charset = std::move(value);
        }
    }
    return result;
}

std::u16string latin1ToText(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return text;
}

std::optional<std::u16string> convert(std::string_view bytes, const std::string& converterName) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(converterName.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        return std::u16string{};
    }
    const auto length = static_cast<int32_t>(bytes.size());
    std::u16string text(bytes.size() + 16, u'\0');
    int32_t produced =
        ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                      length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        text.assign(static_cast<std::size_t>(produced) + 1, u'\0');
        produced = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()),
                                 bytes.data(), length, &status);
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(produced));
    return text;
}

} // namespace

std::optional<std::string> converterForCharset(std::string_view charset) {
    const auto& names = ianaNames();
    const auto found = names.find(lowerAscii(charset));
    if (found == names.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::u16string utf8ToText(std::string_view bytes) {
    if (auto text = convert(bytes, "UTF-8")) {
        return std::move(*text);
    }
    return latin1ToText(bytes);
}

std::u16string decodeBody(std::string_view bytes, std::string_view contentType) {
    const ContentType type = parseContentType(contentType);
    std::optional<std::string> converter;
    if (type.charset) {
        converter = converterForCharset(*type.charset);
    } else if (type.mediaType == "application/json" || type.mediaType.ends_with("+json")) {
        converter = "UTF-8";
    }
    if (converter) {
        if (auto text = convert(bytes, *converter)) {
            return std::move(*text);
        }
    }
    return latin1ToText(bytes);
}

} // namespace halvo::net

#include "halvo/net/body_decoder.h"

#include "ascii_text.h"
#include "halvo/memory/large_memory.h"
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
                result.emplace(lowerAscii(alias), canonical ? converter : available);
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

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// Input bytes per step. The text grows by a step at a time because std::u16string grows only
// by writing zeros first: zeros for the whole text at once would be one more pass over tens of
// megabytes, while a step's zeros are still in the cache when the decoder overwrites them.
constexpr std::size_t kStepBytes = 64 * 1024;
// Room beyond one unit per byte that a converter step gets, for charsets that write a little
// more (a character that needs two units, a converter's pending output).
constexpr std::size_t kSlackUnits = 16;

// Room for units more characters at the end of text, for the next step to write into.
char16_t* growBy(std::u16string& text, std::size_t units) {
    const std::size_t used = text.size();
    text.resize(used + units);
    return text.data() + used;
}

std::u16string emptyTextFor(std::size_t expectedUnits) {
    std::u16string text;
    text.reserve(expectedUnits);
    halvo::adviseHugePages(text.data(), expectedUnits * sizeof(char16_t));
    return text;
}

ConverterPtr openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status)) {
        converter.reset();
    }
    return converter;
}

// Appends the text of bytes as ICU's converter reads them; false when ICU fails. A step makes
// room for about one unit per byte, which is enough for nearly every charset; when a step needs
// more, the converter says so and the next step makes more room.
bool appendConverted(std::u16string& text, UConverter* converter, std::string_view bytes) {
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    while (source != sourceEnd) {
        const auto left = static_cast<std::size_t>(sourceEnd - source);
        UChar* target = growBy(text, std::min(left, kStepBytes) + kSlackUnits);
        UChar* const targetEnd = text.data() + text.size();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        text.resize(static_cast<std::size_t>(target - text.data()));
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        return U_SUCCESS(status);
    }
    return true;
}

} // namespace

std::u16string latin1ToText(std::string_view bytes) {
    std::u16string text = emptyTextFor(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += kStepBytes) {
        const std::string_view step = bytes.substr(at, kStepBytes);
        halvo::text::widenLatin1(step, growBy(text, step.size()));
    }
    return text;
}

namespace {

bool isTrailByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where a step that would end at `at` ends instead, so that it cuts no character: before the
// lead byte of a sequence the cut would split. A cut before any other byte than a trail byte
// reads every character on both sides as the whole text reads it, since an ill-formed
// subsequence never reaches past such a byte; more than three trail bytes in a row are each
// ill-formed on their own.
std::size_t stepEnd(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size()) {
        return bytes.size();
    }
    for (std::size_t back = 0; back < 4 && back < at; ++back) {
        if (!isTrailByte(bytes[at - back])) {
            return at - back;
        }
    }
    return at;
}

std::u16string utf8ToTextByStep(std::string_view bytes) {
    std::u16string text = emptyTextFor(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = stepEnd(bytes, at + kStepBytes);
        if (end == at) {
            end = std::min(bytes.size(), at + kStepBytes);
        }
        const std::string_view step = bytes.substr(at, end - at);
        const std::size_t used = text.size();
        const std::size_t written = halvo::text::utf8ToUtf16(step, growBy(text, step.size()));
        text.resize(used + written);
        at = end;
    }
    return text;
}

std::optional<std::u16string> convert(std::string_view bytes, const std::string& converterName) {
    if (converterName == "UTF-8") {
        return utf8ToTextByStep(bytes);
    }
    if (converterName == "ISO-8859-1") {
        return latin1ToText(bytes);
    }
    const ConverterPtr converter = openConverter(converterName);
    if (!converter) {
        return std::nullopt;
    }
    std::u16string text = emptyTextFor(bytes.size() + kSlackUnits);
    if (!appendConverted(text, converter.get(), bytes)) {
        return std::nullopt;
    }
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

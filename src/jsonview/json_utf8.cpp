#include "json_utf8.h"

namespace jsonview_detail {

std::string EncodeUtf8(std::u16string_view Text) {
    const std::size_t n = Text.size();
    // Three bytes per unit is the most any unit needs (a pair needs four for two units).
    std::string out(n * 3, '\0');
    char* w = out.data();
    auto put = [&w](unsigned v) { *w++ = static_cast<char>(v); };
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = Text[i];
        if (cp < 0x80) {
            put(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && Text[i + 1] >= 0xDC00 &&
            Text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacementCharacter;
        }
        if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
        }
        put(0x80 | (cp & 0x3F));
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

} // namespace jsonview_detail

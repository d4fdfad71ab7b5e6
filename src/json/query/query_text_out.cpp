// Values and texts as JSON in UTF-8, for showing query results. The walk is the model's own
// (json_walk.h), so any depth costs no call depth; strings are escaped by the policy below.
#include "halvo/json/json_query.h"

#include "json_walk.h"
#include "query_text.h"

#include "halvo/text/utf.h"

namespace halvo::json {

namespace {

// The walk's output: punctuation and the texts of numbers, true, false and null (all ASCII).
struct Utf8Sink {
    std::string& out;
    const TextFlush* flush = nullptr;
    std::size_t chunk = 0;
    void put(char16_t c) {
        out += static_cast<char>(c);
        spill();
    }
    void put(std::u16string_view text) {
        for (const char16_t c : text)
            out += static_cast<char>(c);
        spill();
    }
    void spill() {
        if (flush && out.size() >= chunk)
            (*flush)(out);
    }
};

struct PutEscaped {
    void operator()(Utf8Sink& o, std::u16string_view text) const {
        appendJsonString(o.out, text);
        o.spill();
    }
};

} // namespace

void appendJsonString(std::string& out, std::u16string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = query::nextCodePoint(text, i);
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (cp < 0x20 || query::isHighSurrogate(cp) || query::isLowSurrogate(cp)) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += kHex[(cp >> shift) & 0xF];
            } else {
                halvo::text::appendUtf8(out, cp);
            }
        }
    }
    out += '"';
}

void appendJsonText(std::string& out, const TJSONValue& value) {
    Utf8Sink sink{out};
    detail::CompactTextWriter writer(sink, PutEscaped{});
    detail::walkValue(detail::ValueAccess::rep(value), detail::kRootPlace, writer);
}

void writeJsonText(const TJSONValue& value, std::string& buffer, const TextFlush& flush,
                   std::size_t chunk) {
    Utf8Sink sink{buffer, &flush, chunk};
    detail::CompactTextWriter writer(sink, PutEscaped{});
    detail::walkValue(detail::ValueAccess::rep(value), detail::kRootPlace, writer);
    flush(buffer);
}

} // namespace halvo::json

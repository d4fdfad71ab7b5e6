// Values and texts as JSON in UTF-8, for showing query results. The walk is the model's own
// (json_walk.h), so any depth costs no call depth; strings are escaped by the policy below.
#include "query_text_out.h"

#include "halvo/json/json_query.h"
#include "json_text_out.h"
#include "json_walk.h"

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

// A JSON string's output: escapes are ASCII, and the runs between them hold no unpaired
// surrogate (the policy escapes those), so each run converts to UTF-8 whole.
struct Utf8TextSink {
    std::string& out;
    void put(char16_t c) { out += static_cast<char>(c); }
    void put(std::u16string_view text) {
        const std::size_t at = out.size();
        out.resize(at + halvo::text::utf8Capacity(text));
        out.resize(at + halvo::text::utf16ToUtf8(text, out.data() + at));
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
    Utf8TextSink sink{out};
    detail::putJsonString(sink, text, detail::Quote::Double);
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

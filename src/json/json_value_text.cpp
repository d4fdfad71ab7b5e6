// The value is written by the shared iterative walk (json_walk.h, for any depth the parse lets
// through: json_parser.cpp, Parser::open) in two passes, one that counts and one that fills, and
// strings are copied in runs between the characters that need an escape.
#include "halvo/json/json_value_text.h"

#include "json_access.h"
#include "json_text_out.h"
#include "json_walk.h"

namespace halvo::json {

using detail::ValueAccess;
using detail::ValueRep;

namespace {

struct PutQuotedEscaped {
    template <class Out> void operator()(Out& out, std::u16string_view text) const {
        detail::putJsonString(out, text, detail::Quote::Double);
    }
};

template <class Out> void putValue(Out& out, const ValueRep& root) {
    if (!detail::isContainer(root)) {
        out.put(detail::scalarChars(root)); // a scalar's own characters, unquoted
        return;
    }
    detail::CompactTextWriter writer(out, PutQuotedEscaped{});
    detail::walkValue(root, detail::kRootPlace, writer);
}

} // namespace

std::size_t jsonValueTextLength(const TJSONValue& value) {
    detail::UnitCounter counter;
    putValue(counter, ValueAccess::rep(value));
    return counter.units;
}

void writeJsonValueText(const TJSONValue& value, char16_t* out) {
    detail::UnitWriter writer{out};
    putValue(writer, ValueAccess::rep(value));
}

std::u16string jsonValueText(const TJSONValue& value) {
    std::u16string text(jsonValueTextLength(value), u'\0');
    writeJsonValueText(value, text.data());
    return text;
}

void appendJsonPathMember(std::u16string& out, std::u16string_view name) {
    detail::StringSink sink{out};
    detail::putPathMember(sink, name, detail::PathStyle::Readable);
}

void appendJsonPathIndex(std::u16string& out, std::uint32_t index) {
    detail::StringSink sink{out};
    detail::putPathIndex(sink, index);
}

} // namespace halvo::json

// The value is written by the shared iterative walk (json_walk.h; a reply can nest ten thousand
// levels deep) in two passes, one that counts and one that fills, and strings are copied in runs
// between the characters that need an escape.
#include "json_node_copy.h"

#include "json_access.h"
#include "json_node_text.h"
#include "json_walk.h"

#include <algorithm>

namespace halvo::jsonview {

using halvo::json::detail::ValueAccess;
using halvo::json::detail::ValueRep;

namespace {

bool needsEscape(char16_t c) {
    return c < 0x20 || c == u'"' || c == u'\\' || (c >= 0xD800 && c <= 0xDFFF);
}

template <class Out> void putHex4(Out& out, char16_t c) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    out.put(u'\\');
    out.put(u'u');
    for (int shift = 12; shift >= 0; shift -= 4)
        out.put(kDigits[(c >> shift) & 0xF]);
}

template <class Out> void putQuoted(Out& out, std::u16string_view text) {
    out.put(u'"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!needsEscape(c))
            continue;
        // A surrogate pair stands for one character and needs no escape.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        out.put(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case u'"':
            out.put(u"\\\"");
            break;
        case u'\\':
            out.put(u"\\\\");
            break;
        case u'\b':
            out.put(u"\\b");
            break;
        case u'\f':
            out.put(u"\\f");
            break;
        case u'\n':
            out.put(u"\\n");
            break;
        case u'\r':
            out.put(u"\\r");
            break;
        case u'\t':
            out.put(u"\\t");
            break;
        default:
            putHex4(out, c); // other controls and unpaired surrogates
            break;
        }
    }
    out.put(text.substr(run));
    out.put(u'"');
}

struct PutQuotedEscaped {
    template <class Out> void operator()(Out& out, std::u16string_view text) const {
        putQuoted(out, text);
    }
};

template <class Out> void putValue(Out& out, const ValueRep& root) {
    if (!halvo::json::detail::isContainer(root)) {
        out.put(halvo::json::detail::scalarChars(root)); // a scalar's own characters, unquoted
        return;
    }
    halvo::json::detail::CompactTextWriter writer(out, PutQuotedEscaped{});
    halvo::json::detail::walkValue(root, halvo::json::detail::kRootPlace, writer);
}

bool isPlainIdentifier(std::u16string_view name) {
    if (name.empty())
        return false;
    const auto letter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    if (!letter(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char16_t c) { return letter(c) || (c >= u'0' && c <= u'9'); });
}

void prependIndex(std::u16string& out, std::uint32_t n) {
    std::u16string segment = u"[";
    halvo::json::detail::appendDecimal(segment, n);
    segment += u']';
    out.insert(0, segment);
}

} // namespace

const TJSONValue* jsonValueOfNode(const TTreeSource& source, std::uint32_t id) {
    const void* record = nullptr;
    unsigned tag = 0;
    if (id == TTreeSource::kRootId || !source.textSourceOf(id, record, tag))
        return nullptr;
    if (static_cast<TJsonNodeLabel>(tag) == TJsonNodeLabel::Member)
        return ValueAccess::pairValue(*static_cast<const TJSONPair*>(record));
    return ValueAccess::valueAt(record);
}

std::size_t jsonValueTextLength(const TJSONValue& value) {
    halvo::json::detail::UnitCounter counter;
    putValue(counter, ValueAccess::rep(value));
    return counter.units;
}

void writeJsonValueText(const TJSONValue& value, char16_t* out) {
    halvo::json::detail::UnitWriter writer{out};
    putValue(writer, ValueAccess::rep(value));
}

std::u16string jsonValueText(const TJSONValue& value) {
    std::u16string text(jsonValueTextLength(value), u'\0');
    writeJsonValueText(value, text.data());
    return text;
}

std::optional<TJsonNodePath> jsonPathOfNode(const TTreeSource& source, std::uint32_t nodeId) {
    TJsonNodePath path;
    // Segments are put in front as the walk goes up; a path is short next to the values.
    for (std::uint32_t id = nodeId;;) {
        const void* record = nullptr;
        unsigned tag = 0;
        if (id == TTreeSource::kRootId || !source.textSourceOf(id, record, tag))
            return std::nullopt;
        const std::uint32_t row = source.rowOf(id);
        const std::uint32_t parentId = source.parentOf(id);
        switch (static_cast<TJsonNodeLabel>(tag)) {
        case TJsonNodeLabel::Root:
            path.text.insert(0, u"$");
            return path;
        case TJsonNodeLabel::Element:
            prependIndex(path.text, row);
            break;
        case TJsonNodeLabel::Member: {
            const auto* member = static_cast<const TJSONPair*>(record);
            const std::u16string_view name =
                ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*member)));
            std::u16string segment;
            if (isPlainIdentifier(name)) {
                segment = u".";
                segment += name;
            } else {
                halvo::json::detail::StringSink sink{segment};
                sink.put(u'[');
                putQuoted(sink, name);
                sink.put(u']');
            }
            path.text.insert(0, segment);
            if (const TJSONValue* parent = jsonValueOfNode(source, parentId)) {
                const ValueRep& object = ValueAccess::rep(*parent);
                for (std::uint32_t i = 0; i < row && i < object.count; ++i) {
                    const TJSONPair* earlier = ValueAccess::member(object, i);
                    if (ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*earlier))) ==
                        name) {
                        path.leadsToFirstOfRepeatedName = true;
                        break;
                    }
                }
            }
            break;
        }
        default:
            return std::nullopt;
        }
        id = parentId;
    }
}

} // namespace halvo::jsonview

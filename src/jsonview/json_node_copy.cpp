// The value is written by the shared iterative walk (json_walk.h; a reply can nest ten thousand
// levels deep) in two passes, one that counts and one that fills, and strings are copied in runs
// between the characters that need an escape.
#include "json_node_copy.h"

#include "json_access.h"
#include "json_node_text.h"
#include "json_text_out.h"
#include "json_walk.h"

namespace halvo::jsonview {

using halvo::json::detail::ValueAccess;
using halvo::json::detail::ValueRep;

namespace {

// Handed to CompactTextWriter as its way of writing strings. The sink type is a template
// parameter, so the counting pass and the filling pass run the same escaping and agree on every
// unit.
struct PutQuotedEscaped {
    template <class Out> void operator()(Out& out, std::u16string_view text) const {
        halvo::json::detail::putJsonString(out, text, halvo::json::detail::Quote::Double);
    }
};

// The root decides the form. A lone string a"b comes out as its own 3 units, while the same string
// as the one element of an array gives ["a\"b"], 8 units, because the text must parse again. Only
// containers start the walk.
template <class Out> void putValue(Out& out, const ValueRep& root) {
    if (!halvo::json::detail::isContainer(root)) {
        out.put(halvo::json::detail::scalarChars(root)); // a scalar's own characters, unquoted
        return;
    }
    halvo::json::detail::CompactTextWriter writer(out, PutQuotedEscaped{});
    halvo::json::detail::walkValue(root, halvo::json::detail::kRootPlace, writer);
}

// Segments are put in front as the walk goes up; a path is short next to the values.
template <class PutSegment> void prependSegment(std::u16string& out, const PutSegment& put) {
    // The segment is completed on its own first, so its characters keep their order although
    // segments arrive from the node upwards: for $.a[2] the string grows as [2], then .a[2], then
    // $.a[2].
    std::u16string segment;
    halvo::json::detail::StringSink sink{segment};
    put(sink);
    out.insert(0, segment);
}

} // namespace

const TJSONValue* jsonValueOfNode(const TTreeSource& source, std::uint32_t id) {
    const void* record = nullptr;
    unsigned tag = 0;
    // record and tag are meaningful only after textSourceOf has returned true, so this test has to
    // come before the casts below.
    if (id == TTreeSource::kRootId || !source.textSourceOf(id, record, tag))
        return nullptr;
    // The tag decides what the untyped record points to. A member's record is a name and value
    // pair, and reading it as a value would misinterpret its memory.
    if (static_cast<TJsonNodeLabel>(tag) == TJsonNodeLabel::Member)
        return ValueAccess::pairValue(*static_cast<const TJSONPair*>(record));
    return ValueAccess::valueAt(record);
}

// Runs the full walk into a counter and stores no text, so the cost grows with the size of the
// value.
std::size_t jsonValueTextLength(const TJSONValue& value) {
    halvo::json::detail::UnitCounter counter;
    putValue(counter, ValueAccess::rep(value));
    return counter.units;
}

// Nothing here checks the room in out. The caller sizes it with jsonValueTextLength, and the value
// must not change between the two calls.
void writeJsonValueText(const TJSONValue& value, char16_t* out) {
    halvo::json::detail::UnitWriter writer{out};
    putValue(writer, ValueAccess::rep(value));
}

// Counting first lets the string be allocated once at its final length, with no regrowth while a
// large value is written.
std::u16string jsonValueText(const TJSONValue& value) {
    std::u16string text(jsonValueTextLength(value), u'\0');
    writeJsonValueText(value, text.data());
    return text;
}

// Climbs from the node through parentOf until it meets the node tagged Root. Any step without a
// value record gives up the whole path, so a partial one is never returned.
std::optional<TJsonNodePath> jsonPathOfNode(const TTreeSource& source, std::uint32_t nodeId) {
    TJsonNodePath path;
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
            prependSegment(path.text,
                           [&](auto& sink) { halvo::json::detail::putPathIndex(sink, row); });
            break;
        case TJsonNodeLabel::Member: {
            const auto* member = static_cast<const TJSONPair*>(record);
            const std::u16string_view name =
                ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*member)));
            prependSegment(path.text, [&](auto& sink) {
                halvo::json::detail::putPathMember(sink, name,
                                                   halvo::json::detail::PathStyle::Readable);
            });
            // Without a value for the parent there is nothing to compare with, and the flag keeps
            // its state.
            if (const TJSONValue* parent = jsonValueOfNode(source, parentId)) {
                const ValueRep& object = ValueAccess::rep(*parent);
                // Looks at earlier siblings only, since a later duplicate does not change what the
                // path finds. In {"a":1,"b":2,"a":3} the node at row 2 matches at i = 0 and sets
                // the flag, while the one at row 0 compares nothing.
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

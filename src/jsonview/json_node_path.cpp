/*
 * Finds the JSON value behind a tree node and builds the JSONPath text that leads to it. Both
 * functions ask the tree source for the node's record and a tag, and the tag tells how the record
 * may be read. The path is built from the node upwards, each step putting its segment in front,
 * until the node tagged Root adds the dollar sign. At each member the value lookup is used again
 * on the parent, to see whether an earlier member has the same name.
 */
#include "json_node_path.h"

#include "halvo/json/json_node_text.h"
#include "halvo/json/json_value_text.h"

#include <new>

namespace halvo::jsonview {

namespace {

using halvo::json::TJsonNodeLabel;

// Segments are put in front as the walk goes up; a path is short next to the values.
template <class Append> void prependSegment(std::u16string& out, const Append& append) {
    std::u16string segment;
    append(segment);
    out.insert(0, segment);
}

} // namespace

const TJSONValue* jsonValueOfNode(const halvo::tree::TTreeSource& source, std::uint32_t id) {
    const void* record = nullptr;
    unsigned tag = 0;
    if (id == halvo::tree::TTreeSource::kRootId || !source.textSourceOf(id, record, tag))
        return nullptr;
    // A row's record is the value itself, or for a member its pair.
    if (static_cast<TJsonNodeLabel>(tag) == TJsonNodeLabel::Member)
        return std::launder(static_cast<const TJSONPair*>(record))->JsonValue();
    // Each tag other than Member is read as a value here, so a source that gives out records under
    // further tags must keep to that.
    return std::launder(static_cast<const TJSONValue*>(record));
}

std::optional<TJsonNodePath> jsonPathOfNode(const halvo::tree::TTreeSource& source,
                                            std::uint32_t nodeId) {
    TJsonNodePath path;
    for (std::uint32_t id = nodeId;;) {
        const void* record = nullptr;
        unsigned tag = 0;
        if (id == halvo::tree::TTreeSource::kRootId || !source.textSourceOf(id, record, tag))
            return std::nullopt;
        const std::uint32_t row = source.rowOf(id);
        // Row and parent are taken from the source before the switch, because the member case
        // needs the parent's value as well as the climb at the end.
        const std::uint32_t parentId = source.parentOf(id);
        switch (static_cast<TJsonNodeLabel>(tag)) {
        case TJsonNodeLabel::Root:
            path.text.insert(0, u"$");
            return path;
        case TJsonNodeLabel::Element:
            prependSegment(path.text, [&](std::u16string& segment) {
                halvo::json::appendJsonPathIndex(segment, row);
            });
            break;
        case TJsonNodeLabel::Member: {
            const auto* member = std::launder(static_cast<const TJSONPair*>(record));
            const std::u16string_view name = member->JsonString()->value();
            prependSegment(path.text, [&](std::u16string& segment) {
                halvo::json::appendJsonPathMember(segment, name);
            });
            const TJSONValue* parent = jsonValueOfNode(source, parentId);
            // A null parent value and a parent that is not an object both end up as nullptr here,
            // and the duplicate check is then skipped.
            if (const TJSONObject* object = parent ? parent->asObject() : nullptr) {
                const auto count = static_cast<std::uint32_t>(object->Size());
                for (std::uint32_t i = 0; i < row && i < count; ++i) {
                    if (object->Get(static_cast<int>(i))->JsonString()->value() == name) {
                        // Never reset on the way up, so one repeated name at any level marks the
                        // whole path.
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

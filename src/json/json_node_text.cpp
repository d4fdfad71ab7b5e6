// Row texts of the JSON tree index; the node store's copy of its rows asks the index for them, so
// that a row reads the same whichever keeps it.
#include "halvo/json/json_node_text.h"

#include "json_access.h"
#include "json_walk.h"

#include <algorithm>

namespace halvo::json {

using detail::ValueAccess;
using detail::ValueRep;

namespace {

// Appends what of text there is room for; the room left shrinks by as much.
void put(std::u16string& out, std::u16string_view text, std::size_t& room) {
    const std::size_t n = std::min(text.size(), room);
    out.append(text.data(), n);
    room -= n;
}

void putDecimal(std::u16string& out, std::int64_t n, std::size_t& room) {
    std::u16string digits;
    detail::appendDecimal(digits, n);
    put(out, digits, room);
}

} // namespace

bool isScalarValue(const TJSONValue& value) noexcept {
    return detail::isScalar(ValueAccess::rep(value));
}

void appendJsonNodeText(std::u16string& out, const void* source, TJsonNodeLabel label,
                        std::uint32_t row, const TJsonTreeSuffixes& suffixes, std::int64_t estimate,
                        std::size_t maxUnits) {
    std::size_t room = maxUnits;
    const ValueRep* rep;
    if (label == TJsonNodeLabel::Member) {
        const auto* pair = static_cast<const TJSONPair*>(source);
        rep = &ValueAccess::rep(*ValueAccess::pairValue(*pair));
        if (!detail::isScalar(*rep) && !detail::isContainer(*rep))
            return;
        put(out, ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*pair))), room);
        put(out, u" : ", room);
    } else {
        rep = static_cast<const ValueRep*>(source);
        if (!detail::isScalar(*rep) && !detail::isContainer(*rep))
            return;
        if (label == TJsonNodeLabel::Element) {
            put(out, u"[", room);
            putDecimal(out, row, room);
            put(out, u"] ", room);
        }
    }
    if (detail::isScalar(*rep)) {
        // The compact text form (appendScalarText's), taken only as far as there is room.
        const bool quoted = rep->kind == TJSONKind::String;
        if (quoted)
            put(out, u"\"", room);
        put(out, detail::scalarChars(*rep), room);
        if (quoted)
            put(out, u"\"", room);
        return;
    }
    const bool object = rep->kind == TJSONKind::Object;
    if (label == TJsonNodeLabel::Root)
        put(out, object ? u"{}" : u"[]", room);
    else
        put(out, object ? u" {}" : u" []", room);
    if (suffixes.childrenCounts) {
        put(out, u" (", room);
        putDecimal(out, rep->count, room);
        put(out, u")", room);
    }
    if (suffixes.byteSizes) {
        put(out, u" (size: ", room);
        putDecimal(out, estimate, room);
        put(out, u" bytes)", room);
    }
}

} // namespace halvo::json

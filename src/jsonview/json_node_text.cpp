// Row texts, shared by the node store's text maker and the JSON tree index, so that a row reads
// the same whichever keeps it.
#include "json_node_text.h"

#include "json_access.h"
#include "json_walk.h"

namespace halvo::jsonview {

using halvo::json::detail::ValueAccess;
using halvo::json::detail::ValueRep;

// Appends to out without clearing it. An array of 2 children as element 3, with both suffixes on
// and an estimate of 40, reads "[3]  [] (2) (size: 40 bytes)"; the two spaces come from the
// label's end and the bracket's start.
void appendJsonNodeText(std::u16string& out, const void* source, TJsonNodeLabel label,
                        std::uint32_t row, const TJsonTreeSuffixes& suffixes,
                        std::int64_t estimate) {
    const ValueRep* rep;
    if (label == TJsonNodeLabel::Member) {
        const auto* pair = static_cast<const TJSONPair*>(source);
        rep = &ValueAccess::rep(*ValueAccess::pairValue(*pair));
        // The kind is tested before the name is written, so a value that is neither scalar nor
        // container leaves out untouched instead of half a row.
        if (!halvo::json::detail::isScalar(*rep) && !halvo::json::detail::isContainer(*rep))
            return;
        out += ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*pair)));
        out += u" : ";
    } else {
        rep = static_cast<const ValueRep*>(source);
        if (!halvo::json::detail::isScalar(*rep) && !halvo::json::detail::isContainer(*rep))
            return;
        if (label == TJsonNodeLabel::Element) {
            out += u'[';
            halvo::json::detail::appendDecimal(out, row);
            out += u"] ";
        }
    }
    // Scalars leave here, so the suffixes and the estimate matter to objects and arrays alone.
    if (halvo::json::detail::isScalar(*rep)) {
        halvo::json::detail::appendScalarText(out, *rep);
        return;
    }
    const bool object = rep->kind == halvo::json::TJSONKind::Object;
    if (label == TJsonNodeLabel::Root)
        out += object ? u"{}" : u"[]";
    else
        out += object ? u" {}" : u" []";
    if (suffixes.childrenCounts) {
        out += u" (";
        // Direct children only; an object counts its members, not names and values separately.
        halvo::json::detail::appendDecimal(out, rep->count);
        out += u')';
    }
    if (suffixes.byteSizes) {
        out += u" (size: ";
        halvo::json::detail::appendDecimal(out, estimate);
        out += u" bytes)";
    }
}

} // namespace halvo::jsonview

// What a comparison answers once made: a row's mark, what a value was, and the changes as lines
// of paths (one walk of the later model, for the paths of its marked rows).
#include "halvo/json/json_compare.h"

#include "halvo/json/json_node_text.h"
#include "json_access.h"
#include "json_text_out.h"
#include "json_walk.h"

#include <algorithm>
#include <limits>

namespace halvo::json {

using detail::Place;
using detail::Slot;
using detail::ValueAccess;
using detail::ValueRep;

namespace {

// The mark whose rows hold row, or null: the last mark at or before it, since no mark lies within
// another's rows.
const TJSONChangeMark* enclosingMark(std::span<const TJSONChangeMark> marks,
                                     std::uint32_t row) noexcept {
    const auto it =
        std::upper_bound(marks.begin(), marks.end(), row,
                         [](std::uint32_t r, const TJSONChangeMark& m) { return r < m.row; });
    if (it == marks.begin())
        return nullptr;
    const TJSONChangeMark& m = *(it - 1);
    return row - m.row < m.rows ? &m : nullptr;
}

std::u16string laterValueText(const ValueRep& value) {
    std::u16string out;
    appendJsonNodeText(out, &value, TJsonNodeLabel::Root, 0, TJsonTreeSuffixes{}, 0,
                       std::numeric_limits<std::size_t>::max());
    return out;
}

// Walks the later model for the paths of the marked rows, putting the removed entries among them
// where their places come.
class LineWalk {
public:
    struct Frame {
        std::size_t pathLength; // the path's length before this container's step
    };

    LineWalk(const TJSONChanges& changes, std::vector<TJSONChangeLine>& out)
        : FChanges(changes), FOut(out) {}

    bool scalar(const ValueRep& value, const Place& at, Frame*) {
        const std::size_t before = FPath.size();
        putStep(at);
        visit(value);
        FPath.resize(before);
        return true;
    }
    Frame open(const ValueRep& container, const Place& at, Frame*) {
        const Frame frame{FPath.size()};
        putStep(at);
        visit(container);
        return frame;
    }
    void close(const ValueRep&, const Place&, Frame& self, Frame*) {
        FPath.resize(self.pathLength);
    }

    void finish() { putRemoved(std::numeric_limits<std::uint32_t>::max()); }

private:
    void putStep(const Place& at) {
        detail::StringSink sink{FPath};
        if (at.slot == Slot::Member)
            detail::putPathMember(
                sink, ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*at.member))),
                detail::PathStyle::Normalized);
        else if (at.slot == Slot::Element)
            detail::putPathIndex(sink, at.index);
    }

    void visit(const ValueRep& value) {
        const std::uint32_t row = FRow++;
        putRemoved(row);
        const auto marks = FChanges.marks();
        if (FMark == marks.size() || marks[FMark].row != row)
            return;
        const TJSONChangeMark& m = marks[FMark++];
        if (m.kind == TJSONChangeKind::Changed)
            FOut.push_back({TJSONChangeLineKind::Changed, FPath,
                            earlierValueText(FChanges.earlier(m.earlier)), laterValueText(value)});
        else
            FOut.push_back({TJSONChangeLineKind::Added, FPath, {}, laterValueText(value)});
    }

    // The removed entries whose places come before row.
    void putRemoved(std::uint32_t row) {
        const auto removed = FChanges.removed();
        while (FRemoved < removed.size() && removed[FRemoved].beforeRow <= row) {
            const TJSONRemoved& r = removed[FRemoved++];
            FOut.push_back({TJSONChangeLineKind::Removed,
                            r.path,
                            earlierValueText(FChanges.earlier(r.earlier)),
                            {}});
        }
    }

    const TJSONChanges& FChanges;
    std::vector<TJSONChangeLine>& FOut;
    std::u16string FPath = u"$";
    std::uint32_t FRow = 0;
    std::size_t FMark = 0;
    std::size_t FRemoved = 0;
};

} // namespace

TJSONRowMark TJSONChanges::markOf(std::uint32_t row) const noexcept {
    const TJSONChangeMark* m = enclosingMark(FMarks, row);
    if (!m)
        return TJSONRowMark::None;
    if (m->row != row)
        return TJSONRowMark::WithinAdded;
    return m->kind == TJSONChangeKind::Changed ? TJSONRowMark::Changed : TJSONRowMark::Added;
}

const TJSONChangeMark* TJSONChanges::findMark(std::uint32_t row) const noexcept {
    const TJSONChangeMark* m = enclosingMark(FMarks, row);
    return m && m->row == row ? m : nullptr;
}

std::size_t TJSONChanges::keptBytes() const noexcept {
    std::size_t bytes =
        FMarks.capacity() * sizeof(TJSONChangeMark) + FEarlier.capacity() * sizeof(Earlier) +
        FChars.capacity() * sizeof(char16_t) + FRemoved.capacity() * sizeof(TJSONRemoved);
    for (const TJSONRemoved& r : FRemoved)
        bytes += r.path.capacity() * sizeof(char16_t);
    return bytes;
}

TJSONEarlierValue TJSONChanges::earlier(std::uint32_t i) const noexcept {
    const Earlier& e = FEarlier[i];
    return {e.kind, std::u16string_view(FChars).substr(e.charsAt, e.charsLength), e.count, e.offset,
            e.length};
}

std::u16string earlierValueText(const TJSONEarlierValue& value) {
    std::u16string out;
    switch (value.kind) {
    case TJSONKind::Object:
    case TJSONKind::Array:
        out = value.kind == TJSONKind::Object ? u"{} (" : u"[] (";
        detail::appendDecimal(out, value.count);
        out += u')';
        break;
    case TJSONKind::String:
        out += u'"';
        out += value.chars;
        out += u'"';
        break;
    default:
        out = value.chars;
        break;
    }
    return out;
}

std::vector<TJSONChangeLine> listChanges(const TJSONChanges& changes, const TJSONValue& later) {
    std::vector<TJSONChangeLine> lines;
    if (changes.status() != TJSONCompareStatus::Compared)
        return lines;
    LineWalk walk(changes, lines);
    if (!changes.marks().empty())
        detail::walkValue(ValueAccess::rep(later), detail::kRootPlace, walk);
    walk.finish();
    return lines;
}

} // namespace halvo::json

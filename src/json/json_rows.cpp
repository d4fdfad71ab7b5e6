// The rows come from the shared walk (json_walk.h) and its estimates, so a row's estimate is the
// one the value itself gives.
#include "halvo/json/json_rows.h"

#include "json_access.h"
#include "json_walk.h"

namespace halvo::json {

using detail::Place;
using detail::Slot;
using detail::ValueAccess;
using detail::ValueRep;

namespace {

TJsonNodeLabel labelOf(const Place& at) {
    switch (at.slot) {
    case Slot::Member:
        return TJsonNodeLabel::Member;
    case Slot::Element:
        return TJsonNodeLabel::Element;
    default:
        return TJsonNodeLabel::Root;
    }
}

// Bytes from one child to the next in a container's data. An object's children are whole pairs of
// a value and a name, an array's are single value records.
std::size_t strideOf(const ValueRep& container) {
    return container.kind == TJSONKind::Object ? sizeof(TJSONPair) : detail::kValueRecordSize;
}

// The visitor that walkJsonRows hands to walkValue. The Frame that open returns comes back as
// parent for the children and as self in close, so ids pass down and estimates pass up.
class RowWalk {
public:
    struct Frame {
        std::uint32_t id;
        // Gathers the children's estimates while the container is open; close turns it into the
        // total.
        detail::ContainerEstimate estimate;
    };

    RowWalk(TJsonRowSink& sink, bool estimates) : FSink(sink), FEstimates(estimates) {}

    // The row goes to the sink before the kind is judged, so a value of unknown kind still shows
    // as a row, with known false, and only then ends the walk.
    bool scalar(const ValueRep& value, const Place& at, Frame* parent) {
        const bool known = detail::isScalar(value);
        add(value, at, parent, false, known);
        if (!known)
            return false; // the walk closes the open containers, which keeps their estimates
        if (FEstimates && parent)
            parent->estimate.AddChild(detail::placedEstimate(detail::scalarEstimate(value), at));
        return true;
    }

    Frame open(const ValueRep& container, const Place& at, Frame* parent) {
        return {add(container, at, parent, true, true), {}};
    }

    // Runs after the children, when their estimates are all in. The sink and the parent get the
    // same figure; with estimates off the sink still gets the call, with 0.
    void close(const ValueRep& container, const Place& at, Frame& self, Frame* parent) {
        std::int64_t estimate = 0;
        if (FEstimates) {
            estimate = detail::placedEstimate(self.estimate.total(container), at);
            if (parent)
                parent->estimate.AddChild(estimate);
        }
        FSink.closed(self.id, estimate);
    }

private:
    std::uint32_t add(const ValueRep& value, const Place& at, const Frame* parent, bool container,
                      bool known) {
        const TJSONValue* v = ValueAccess::valueAt(&value);
        // A member's source is its pair, any other value's is the value itself.
        const void* source = at.slot == Slot::Member ? static_cast<const void*>(at.member) : v;
        // A row without a parent passes 0 as the parent id.
        return FSink.row({v, source, labelOf(at), at.index, container, known},
                         parent ? parent->id : 0);
    }

    TJsonRowSink& FSink;
    bool FEstimates;
};

} // namespace

bool walkJsonRows(const TJSONValue& root, TJsonRowSink& sink, bool estimates) {
    RowWalk walk(sink, estimates);
    return detail::walkValue(ValueAccess::rep(root), detail::kRootPlace, walk);
}

std::size_t countJsonRows(const TJSONValue& root) {
    return detail::countValues(ValueAccess::rep(root));
}

bool isContainerValue(const TJSONValue& value) noexcept {
    return detail::isContainer(ValueAccess::rep(value));
}

bool isKnownValue(const TJSONValue& value) noexcept {
    const ValueRep& r = ValueAccess::rep(value);
    return detail::isScalar(r) || detail::isContainer(r);
}

// Counts members, not records: {"a":1,"b":2} holds four records but gives 2. A scalar gives 0.
std::uint32_t childCountOf(const TJSONValue& value) noexcept {
    const ValueRep& r = ValueAccess::rep(value);
    return detail::isContainer(r) ? r.count : 0;
}

// The container must be an object or array and row below childCountOf(container).
const TJSONValue* childValueOf(const TJSONValue& container, std::uint32_t row) noexcept {
    const ValueRep& r = ValueAccess::rep(container);
    // A member's value opens its pair, so either child's record lies at row strides.
    return ValueAccess::valueAt(static_cast<const std::byte*>(r.data) +
                                std::size_t{row} * strideOf(r));
}

// The inverse of childValueOf, for a direct child only: an object's third member starts two pairs
// into the data, so the division gives 2.
std::uint32_t rowOfChild(const TJSONValue& container, const TJSONValue& child) noexcept {
    const ValueRep& r = ValueAccess::rep(container);
    const auto offset = reinterpret_cast<const std::byte*>(ValueAccess::recordOf(child)) -
                        static_cast<const std::byte*>(r.data);
    return static_cast<std::uint32_t>(static_cast<std::size_t>(offset) / strideOf(r));
}

// Holds only for a value that is an object's member, since the pair is found from the value's own
// record.
const TJSONPair* memberOfValue(const TJSONValue& value) noexcept {
    return ValueAccess::pairOfValueRecord(ValueAccess::recordOf(value));
}

} // namespace halvo::json

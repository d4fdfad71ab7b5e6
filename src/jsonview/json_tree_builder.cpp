// The tree is walked depth first by the shared walk (json_walk.h). Nodes keep no text: each points
// at the member or value it shows, and its text is made from that when it is painted or read. A
// container's size estimate is known only once its children are walked, so it is summed on the
// way up and kept beside the nodes, and only when sizes are shown.
#include "json_tree_builder.h"

#include "halvo/jsonview/jsonview_errors.h"
#include "json_access.h"
#include "json_walk.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace halvo::jsonview {

using halvo::json::detail::ContainerEstimate;
using halvo::json::detail::Place;
using halvo::json::detail::Slot;
using halvo::json::detail::ValueAccess;
using halvo::json::detail::ValueRep;

namespace {

std::int64_t clampEstimate(std::int64_t n) {
    return std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max());
}

using Label = halvo::json::TJsonNodeLabel;

// Makes the texts of the nodes that one build attached to a value tree: a node's source is the
// member (for a member) or the value record (for the root and for elements), its label the tag.
// Nodes of an earlier build into the same store are handed to the maker that was there.
class JsonTextMaker final : public TTreeTextMaker {
public:
    JsonTextMaker(const TJsonTreeSuffixes& suffixes, std::shared_ptr<const void> owner,
                  std::shared_ptr<const TTreeTextMaker> previous, std::uint32_t firstId)
        : FSuffixes(suffixes), FOwner(std::move(owner)), FPrevious(std::move(previous)),
          FFirstId(firstId) {}

    void setEstimate(std::uint32_t id, std::int64_t estimate) {
        const std::size_t at = id - FFirstId;
        if (FEstimates.size() <= at)
            FEstimates.resize(at + 1);
        FEstimates[at] = static_cast<std::int32_t>(clampEstimate(estimate));
    }

    void appendText(const void* source, unsigned tag, std::uint32_t id, std::uint32_t row,
                    std::u16string& out, std::size_t maxUnits) const override {
        if (id < FFirstId) {
            if (FPrevious)
                FPrevious->appendText(source, tag, id, row, out, maxUnits);
            return;
        }
        const std::size_t at = id - FFirstId;
        appendJsonNodeText(out, source, static_cast<Label>(tag), row, FSuffixes,
                           at < FEstimates.size() ? FEstimates[at] : 0, maxUnits);
    }

private:
    TJsonTreeSuffixes FSuffixes;
    std::shared_ptr<const void> FOwner; // keeps the values that the sources point into
    std::shared_ptr<const TTreeTextMaker> FPrevious;
    std::uint32_t FFirstId;
    std::vector<std::int32_t> FEstimates; // by id - firstId_, only when sizes are shown
};

// Walks the tree once: a node for every value, each container's children handed over when it
// closes, and the estimates summed on the way up.
class Builder {
public:
    struct Frame {
        std::uint32_t node;
        std::size_t childBase; // this container's children on the shared id stack
        ContainerEstimate estimate;
    };

    Builder(const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store, JsonTextMaker& maker)
        : FSuffixes(suffixes), FStore(store), FMaker(maker) {}

    void build(const TJSONValue& root) {
        const ValueRep& r = ValueAccess::rep(root);
        // Room for every node at once: growing the node records by doubling would copy tens of
        // megabytes for a large reply, each copy into fresh pages.
        FStore.reserve(FStore.Count() + halvo::json::detail::countValues(r), 0);
        if (!halvo::json::detail::walkValue(r, halvo::json::detail::kRootPlace, *this))
            throw EUnknownJsonValueDescendant();
    }

    bool scalar(const ValueRep& value, const Place& at, Frame* parent) {
        const std::uint32_t id = addNode(at, parent);
        if (!halvo::json::detail::isScalar(value)) {
            // Keep what was built: the walk closes the open containers with what they hold.
            FStore.setTextSlice(id, 0, 0);
            return false;
        }
        FStore.setTextSource(id, textSource(value, at), static_cast<unsigned>(label(at)));
        if (parent)
            parent->estimate.AddChild(halvo::json::detail::placedEstimate(
                halvo::json::detail::scalarEstimate(value), at));
        return true;
    }

    Frame open(const ValueRep& container, const Place& at, Frame* parent) {
        const std::uint32_t id = addNode(at, parent);
        FStore.setTextSource(id, textSource(container, at), static_cast<unsigned>(label(at)));
        return {id, FIds.size(), {}};
    }

    void close(const ValueRep& container, const Place& at, Frame& self, Frame* parent) {
        // A member's node shows the whole member's estimate, its name included.
        const std::int64_t estimate =
            halvo::json::detail::placedEstimate(self.estimate.total(container), at);
        if (FSuffixes.byteSizes)
            FMaker.setEstimate(self.node, estimate);
        FStore.setChildren(self.node, FIds.data() + self.childBase, FIds.size() - self.childBase);
        FIds.resize(self.childBase);
        if (parent)
            parent->estimate.AddChild(estimate);
    }

private:
    std::uint32_t addNode(const Place& at, const Frame* parent) {
        if (!parent)
            return FStore.AddChild(TTreeNodeStore::kRootId, u"");
        const std::uint32_t id = FStore.beginNode(parent->node, at.index);
        FIds.push_back(id);
        return id;
    }

    static Label label(const Place& at) {
        switch (at.slot) {
        case Slot::Member:
            return Label::Member;
        case Slot::Element:
            return Label::Element;
        default:
            return Label::Root;
        }
    }

    // A member's node points at the member, so that it can show the name; any other node at
    // its value.
    static const void* textSource(const ValueRep& value, const Place& at) {
        return at.slot == Slot::Member ? static_cast<const void*>(at.member) : &value;
    }

    const TJsonTreeSuffixes& FSuffixes;
    TTreeNodeStore& FStore;
    JsonTextMaker& FMaker;
    std::vector<std::uint32_t> FIds;
};

} // namespace

void buildJsonTree(const TJSONValue& root, const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store,
                   std::shared_ptr<const void> owner) {
    auto maker = std::make_shared<JsonTextMaker>(suffixes, std::move(owner), store.textMaker(),
                                                 static_cast<std::uint32_t>(store.Count() + 1));
    // The maker is in the store before the first node, so that a build that throws leaves
    // nodes whose texts can still be made.
    store.setTextMaker(maker);
    Builder(suffixes, store, *maker).build(root);
}

} // namespace halvo::jsonview

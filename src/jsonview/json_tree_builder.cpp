// The tree is walked depth first by the shared walk (json_walk.h). Nodes keep no text: each points
// at the member or value it shows, and its text is made from that when it is painted or read. A
// container's size estimate is known only once its children are walked, so it is summed on the
// way up and kept beside the nodes, and only when sizes are shown.
#include "json_tree_builder.h"

#include "json_access.h"
#include "json_walk.h"
#include "jsonview_errors.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using jsonview_detail::ContainerEstimate;
using jsonview_detail::Place;
using jsonview_detail::Slot;
using jsonview_detail::ValueAccess;
using jsonview_detail::ValueRep;

namespace {

std::int64_t clampEstimate(std::int64_t n) {
    return std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max());
}

using Label = TJsonNodeLabel;

// Makes the texts of the nodes that one build attached to a value tree: a node's source is the
// member (for a member) or the value record (for the root and for elements), its label the tag.
// Nodes of an earlier build into the same store are handed to the maker that was there.
class JsonTextMaker final : public TTreeTextMaker {
public:
    JsonTextMaker(const TJsonTreeSuffixes& suffixes, std::shared_ptr<const void> owner,
                  std::shared_ptr<const TTreeTextMaker> previous, std::uint32_t firstId)
        : suffixes_(suffixes), owner_(std::move(owner)), previous_(std::move(previous)),
          firstId_(firstId) {}

    void setEstimate(std::uint32_t id, std::int64_t estimate) {
        const std::size_t at = id - firstId_;
        if (estimates_.size() <= at)
            estimates_.resize(at + 1);
        estimates_[at] = static_cast<std::int32_t>(clampEstimate(estimate));
    }

    void AppendText(const void* source, unsigned tag, std::uint32_t id, std::uint32_t row,
                    std::u16string& out) const override {
        if (id < firstId_) {
            if (previous_)
                previous_->AppendText(source, tag, id, row, out);
            return;
        }
        const auto label = static_cast<Label>(tag);
        const ValueRep* rep;
        if (label == Label::Member) {
            const auto* pair = static_cast<const TJSONPair*>(source);
            out += ValueAccess::Text(ValueAccess::Rep(*ValueAccess::PairName(*pair)));
            out += u" : ";
            rep = &ValueAccess::Rep(*ValueAccess::PairValue(*pair));
        } else {
            rep = static_cast<const ValueRep*>(source);
            if (label == Label::Element) {
                out += u'[';
                jsonview_detail::AppendDecimal(out, row);
                out += u"] ";
            }
        }
        if (jsonview_detail::IsScalar(*rep)) {
            jsonview_detail::AppendScalarText(out, *rep);
            return;
        }
        const bool object = rep->kind == TJSONKind::Object;
        if (label == Label::Root)
            out += object ? u"{}" : u"[]";
        else
            out += object ? u" {}" : u" []";
        if (suffixes_.ChildrenCounts) {
            out += u" (";
            jsonview_detail::AppendDecimal(out, rep->count);
            out += u')';
        }
        if (suffixes_.ByteSizes) {
            const std::size_t at = id - firstId_;
            out += u" (size: ";
            jsonview_detail::AppendDecimal(out, at < estimates_.size() ? estimates_[at] : 0);
            out += u" bytes)";
        }
    }

private:
    TJsonTreeSuffixes suffixes_;
    std::shared_ptr<const void> owner_; // keeps the values that the sources point into
    std::shared_ptr<const TTreeTextMaker> previous_;
    std::uint32_t firstId_;
    std::vector<std::int32_t> estimates_; // by id - firstId_, only when sizes are shown
};

// The number of values in a tree; a value of no known kind counts as one (the build stops there
// anyway).
class ValueCounter {
public:
    struct Frame {};

    bool Scalar(const ValueRep&, const Place&, Frame*) {
        ++count_;
        return true;
    }
    Frame Open(const ValueRep&, const Place&, Frame*) {
        ++count_;
        return {};
    }
    void Close(const ValueRep&, const Place&, Frame&, Frame*) {}

    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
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
        : suffixes_(suffixes), store_(store), maker_(maker) {}

    void build(const TJSONValue& root) {
        const ValueRep& r = ValueAccess::Rep(root);
        // Room for every node at once: growing the node records by doubling would copy tens of
        // megabytes for a large reply, each copy into fresh pages.
        ValueCounter counter;
        jsonview_detail::WalkValue(r, jsonview_detail::kRootPlace, counter);
        store_.Reserve(store_.Count() + counter.count(), 0);
        if (!jsonview_detail::WalkValue(r, jsonview_detail::kRootPlace, *this))
            throw EUnknownJsonValueDescendant();
    }

    bool Scalar(const ValueRep& value, const Place& at, Frame* parent) {
        const std::uint32_t id = addNode(at, parent);
        if (!jsonview_detail::IsScalar(value)) {
            // Keep what was built: the walk closes the open containers with what they hold.
            store_.SetTextSlice(id, 0, 0);
            return false;
        }
        store_.SetTextSource(id, textSource(value, at), static_cast<unsigned>(label(at)));
        if (parent)
            parent->estimate.AddChild(
                jsonview_detail::PlacedEstimate(jsonview_detail::ScalarEstimate(value), at));
        return true;
    }

    Frame Open(const ValueRep& container, const Place& at, Frame* parent) {
        const std::uint32_t id = addNode(at, parent);
        store_.SetTextSource(id, textSource(container, at), static_cast<unsigned>(label(at)));
        return {id, ids_.size(), {}};
    }

    void Close(const ValueRep& container, const Place& at, Frame& self, Frame* parent) {
        // A member's node shows the whole member's estimate, its name included.
        const std::int64_t estimate =
            jsonview_detail::PlacedEstimate(self.estimate.Total(container), at);
        if (suffixes_.ByteSizes)
            maker_.setEstimate(self.node, estimate);
        store_.SetChildren(self.node, ids_.data() + self.childBase, ids_.size() - self.childBase);
        ids_.resize(self.childBase);
        if (parent)
            parent->estimate.AddChild(estimate);
    }

private:
    std::uint32_t addNode(const Place& at, const Frame* parent) {
        if (!parent)
            return store_.AddChild(TTreeNodeStore::kRootId, u"");
        const std::uint32_t id = store_.BeginNode(parent->node, at.index);
        ids_.push_back(id);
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

    const TJsonTreeSuffixes& suffixes_;
    TTreeNodeStore& store_;
    JsonTextMaker& maker_;
    std::vector<std::uint32_t> ids_;
};

} // namespace

void BuildJsonTree(const TJSONValue& Root, const TJsonTreeSuffixes& Suffixes, TTreeNodeStore& Store,
                   std::shared_ptr<const void> Owner) {
    auto maker = std::make_shared<JsonTextMaker>(Suffixes, std::move(Owner), Store.TextMaker(),
                                                 static_cast<std::uint32_t>(Store.Count() + 1));
    // The maker is in the store before the first node, so that a build that throws leaves
    // nodes whose texts can still be made.
    Store.SetTextMaker(maker);
    Builder(Suffixes, Store, *maker).build(Root);
}

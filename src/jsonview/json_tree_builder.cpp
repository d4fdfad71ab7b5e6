// The tree is walked depth first by the model's row walk (json_rows.h). Nodes keep no text: each
// points at the member or value it shows, and its text is made from that when it is painted or
// read. A container's size estimate is known only once its children are walked, so it is summed on
// the way up and kept beside the nodes, and only when sizes are shown.
#include "json_tree_builder.h"

#include "halvo/json/json_rows.h"
#include "halvo/jsonview/jsonview_errors.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace halvo::jsonview {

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

// Takes the rows of one walk: a node for every value, each container's children handed over
// when it closes.
class Builder final : public halvo::json::TJsonRowSink {
public:
    Builder(const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store, JsonTextMaker& maker)
        : FSuffixes(suffixes), FStore(store), FMaker(maker) {}

    void build(const TJSONValue& root) {
        // Room for every node at once: growing the node records by doubling would copy tens of
        // megabytes for a large reply, each copy into fresh pages.
        FStore.reserve(FStore.Count() + halvo::json::countJsonRows(root), 0);
        if (!halvo::json::walkJsonRows(root, *this, FSuffixes.byteSizes))
            throw EUnknownJsonValueDescendant();
    }

    std::uint32_t row(const halvo::json::TJsonRow& row, std::uint32_t parent) override {
        std::uint32_t id;
        if (parent == TTreeNodeStore::kRootId) {
            id = FStore.AddChild(TTreeNodeStore::kRootId, u"");
        } else {
            id = FStore.beginNode(parent, row.index);
            FIds.push_back(id);
        }
        if (!row.known) {
            // Keep what was built: the walk closes the open containers with what they hold.
            FStore.setTextSlice(id, 0, 0);
            return id;
        }
        FStore.setTextSource(id, row.textSource, static_cast<unsigned>(row.label));
        if (row.container)
            FChildBases.push_back(FIds.size());
        return id;
    }

    void closed(std::uint32_t id, std::int64_t estimate) override {
        if (FSuffixes.byteSizes)
            FMaker.setEstimate(id, estimate);
        const std::size_t base = FChildBases.back();
        FChildBases.pop_back();
        FStore.setChildren(id, FIds.data() + base, FIds.size() - base);
        FIds.resize(base);
    }

private:
    const TJsonTreeSuffixes& FSuffixes;
    TTreeNodeStore& FStore;
    JsonTextMaker& FMaker;
    std::vector<std::uint32_t> FIds;      // the children of the open containers, in order
    std::vector<std::size_t> FChildBases; // where each open container's children start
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

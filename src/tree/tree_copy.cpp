// One pass over the source in depth-first order. The open nodes, from the top level down to the
// parent of the next node, are kept on a stack of their own (a reply nests deeper than calls
// can), and each one's children are handed over when the walk leaves it. The parent of the next
// node is always on that stack, so the nodes above it that it is not under are closed first.
#include "halvo/tree/tree_copy.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvo::tree {

namespace {

// Makes the texts of the nodes that one copy put into a store, by asking the source they came
// from; nodes that were in the store before are handed to the maker that was there.
class SourceTextMaker final : public TTreeTextMaker {
public:
    SourceTextMaker(std::shared_ptr<const TTreeSource> source,
                    std::shared_ptr<const TTreeTextMaker> previous, std::uint32_t firstId)
        : FSource(std::move(source)), FPrevious(std::move(previous)), FFirstId(firstId) {}

    void appendText(const void* source, unsigned tag, std::uint32_t id, std::uint32_t row,
                    std::u16string& out, std::size_t maxUnits) const override {
        if (id < FFirstId) {
            if (FPrevious)
                FPrevious->appendText(source, tag, id, row, out, maxUnits);
            return;
        }
        FSource->appendTextOf(FSource->idAtDepthFirst(id - FFirstId), out, maxUnits);
    }

private:
    std::shared_ptr<const TTreeSource> FSource;
    std::shared_ptr<const TTreeTextMaker> FPrevious;
    std::uint32_t FFirstId;
};

struct OpenNode {
    std::uint32_t sourceId;
    std::uint32_t copyId;
    std::size_t childBase; // where its children start in the list of open nodes' children
};

} // namespace

void copyTree(std::shared_ptr<const TTreeSource> source, TTreeNodeStore& store) {
    const TTreeSource& from = *source;
    const auto firstId = static_cast<std::uint32_t>(store.Count() + 1);
    // The maker is in the store before the first node, so that a copy that throws leaves nodes
    // whose texts can still be made.
    store.setTextMaker(
        std::make_shared<SourceTextMaker>(std::move(source), store.textMaker(), firstId));
    // Room for every node at once: growing the node records by doubling would copy tens of
    // megabytes for a large reply, each copy into fresh pages.
    store.reserve(store.Count() + from.Count(), 0);

    std::vector<OpenNode> open;
    std::vector<std::uint32_t> children; // the children of the open nodes, in order
    const auto closeInnermost = [&] {
        const OpenNode& node = open.back();
        store.setChildren(node.copyId, children.data() + node.childBase,
                          children.size() - node.childBase);
        children.resize(node.childBase);
        open.pop_back();
    };

    for (std::size_t pos = 0; pos < from.Count(); ++pos) {
        const std::uint32_t sourceId = from.idAtDepthFirst(pos);
        const std::uint32_t parent = from.parentOf(sourceId);
        while (!open.empty() && open.back().sourceId != parent)
            closeInnermost();
        std::uint32_t id;
        if (open.empty()) {
            assert(parent == TTreeSource::kRootId);
            id = store.AddChild(TTreeSource::kRootId, u"");
        } else {
            id = store.beginNode(open.back().copyId, static_cast<std::uint32_t>(
                                                         children.size() - open.back().childBase));
            children.push_back(id);
        }
        const void* record = nullptr;
        unsigned tag = 0;
        if (from.textSourceOf(sourceId, record, tag))
            store.setTextSource(id, record, tag);
        else
            store.setText(id, from.textOf(sourceId));
        if (from.childCountOf(sourceId) > 0)
            open.push_back({sourceId, id, children.size()});
    }
    while (!open.empty())
        closeInnermost();
}

} // namespace halvo::tree

// The tree is walked depth first with an explicit stack. Nodes keep no text: each points at the
// member or value it shows, and its text is made from that when it is painted or read. A
// container's size estimate is known only once its children are walked, so it is summed on the
// way up and kept beside the nodes, and only when sizes are shown.
#include "halvo/jsonview/json_tree_builder.h"

#include "halvo/jsonview/jsonview_errors.h"
#include "json_access.h"

#include <limits>
#include <memory>
#include <utility>
#include <vector>

using jsonview_detail::ValueAccess;
using jsonview_detail::ValueRep;

namespace {

template <class Text> void appendDecimal(Text& out, std::int64_t n) {
    char16_t digits[24];
    int len = 0;
    const bool negative = n < 0;
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    do {
        digits[len++] = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative)
        out += u'-';
    while (len > 0)
        out += digits[--len];
}

bool isSimple(TJSONKind k) {
    return k == TJSONKind::Number || k == TJSONKind::String || k == TJSONKind::True ||
           k == TJSONKind::False || k == TJSONKind::Null;
}

std::int64_t scalarEstimate(const ValueRep& r) {
    switch (r.kind) {
    case TJSONKind::String:
        return 6 * std::int64_t{r.count} + 2;
    case TJSONKind::Number:
        return r.count;
    case TJSONKind::False:
        return 5;
    default:
        return 4; // true, null
    }
}

std::int64_t clampEstimate(std::int64_t n) {
    return std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max());
}

template <class Text> void appendTextForm(Text& out, const ValueRep& r) {
    switch (r.kind) {
    case TJSONKind::String:
        out += u'"';
        out += ValueAccess::text(r);
        out += u'"';
        break;
    case TJSONKind::Number:
        out += ValueAccess::text(r);
        break;
    case TJSONKind::True:
        out += u"true";
        break;
    case TJSONKind::False:
        out += u"false";
        break;
    default:
        out += u"null";
        break;
    }
}

using Label = TJsonNodeLabel;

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
                    std::u16string& out) const override {
        if (id < FFirstId) {
            if (FPrevious)
                FPrevious->appendText(source, tag, id, row, out);
            return;
        }
        const auto label = static_cast<Label>(tag);
        const ValueRep* rep;
        if (label == Label::Member) {
            const auto* pair = static_cast<const TJSONPair*>(source);
            out += ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*pair)));
            out += u" : ";
            rep = &ValueAccess::rep(*ValueAccess::pairValue(*pair));
        } else {
            rep = static_cast<const ValueRep*>(source);
            if (label == Label::Element) {
                out += u'[';
                appendDecimal(out, row);
                out += u"] ";
            }
        }
        if (isSimple(rep->kind)) {
            appendTextForm(out, *rep);
            return;
        }
        const bool object = rep->kind == TJSONKind::Object;
        if (label == Label::Root)
            out += object ? u"{}" : u"[]";
        else
            out += object ? u" {}" : u" []";
        if (FSuffixes.ChildrenCounts) {
            out += u" (";
            appendDecimal(out, rep->count);
            out += u')';
        }
        if (FSuffixes.ByteSizes) {
            const std::size_t at = id - FFirstId;
            out += u" (size: ";
            appendDecimal(out, at < FEstimates.size() ? FEstimates[at] : 0);
            out += u" bytes)";
        }
    }

private:
    TJsonTreeSuffixes FSuffixes;
    std::shared_ptr<const void> FOwner; // keeps the values that the sources point into
    std::shared_ptr<const TTreeTextMaker> FPrevious;
    std::uint32_t FFirstId;
    std::vector<std::int32_t> FEstimates; // by id - firstId_, only when sizes are shown
};

struct Frame {
    const ValueRep* rep;
    std::uint32_t next;
    std::uint32_t node;
    std::size_t childBase;    // this container's children on the shared id stack
    std::int64_t sum;         // 1 + the children's estimates so far, each plus 1
    std::int64_t memberExtra; // a member's name estimate + 1, so that its node shows the
                              // whole member's estimate; 0 otherwise
};

class Builder {
public:
    Builder(const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store, JsonTextMaker& maker)
        : FSuffixes(suffixes), FStore(store), FMaker(maker) {}

    void build(const TJSONValue& root) {
        const ValueRep& r = ValueAccess::rep(root);
        // Room for every node at once: growing the node records by doubling would copy tens of
        // megabytes for a large reply, each copy into fresh pages.
        const std::size_t nodes = countValues(r);
        FStore.reserve(FStore.Count() + nodes, 0);
        const std::uint32_t top = FStore.AddChild(TTreeNodeStore::kRootId, u"");
        FStore.setTextSource(top, &r, static_cast<unsigned>(Label::Root));
        if (isSimple(r.kind))
            return;
        if (r.kind != TJSONKind::Object && r.kind != TJSONKind::Array) {
            FStore.setTextSlice(top, 0, 0);
            throw EUnknownJsonValueDescendant();
        }
        FFrames.push_back({&r, 0, top, FIds.size(), 1, 0});
        while (!FFrames.empty()) {
            Frame& f = FFrames.back();
            if (f.next == f.rep->count) {
                closeTop();
                continue;
            }
            const std::uint32_t i = f.next++;
            const ValueRep* child;
            const void* source;
            Label label;
            std::int64_t extra = 0;
            if (f.rep->kind == TJSONKind::Object) {
                const TJSONPair* p = ValueAccess::member(*f.rep, i);
                child = &ValueAccess::rep(*ValueAccess::pairValue(*p));
                extra = scalarEstimate(ValueAccess::rep(*ValueAccess::pairName(*p))) + 1;
                source = p;
                label = Label::Member;
            } else {
                child = &ValueAccess::rep(*ValueAccess::element(*f.rep, i));
                source = child;
                label = Label::Element;
            }
            const std::uint32_t id = FStore.beginNode(f.node, i);
            FIds.push_back(id);
            if (isSimple(child->kind)) {
                FStore.setTextSource(id, source, static_cast<unsigned>(label));
                f.sum += scalarEstimate(*child) + extra + 1;
            } else if (child->kind == TJSONKind::Object || child->kind == TJSONKind::Array) {
                FStore.setTextSource(id, source, static_cast<unsigned>(label));
                FFrames.push_back({child, 0, id, FIds.size(), 1, extra});
            } else {
                // Keep what was built: close the open containers with what they hold so far.
                FStore.setTextSlice(id, 0, 0);
                while (!FFrames.empty())
                    closeTop();
                throw EUnknownJsonValueDescendant();
            }
        }
    }

private:
    // The number of values in the tree, walked without recursion; a value of no known kind
    // counts as one (the build stops there anyway).
    static std::size_t countValues(const ValueRep& root) {
        std::size_t count = 1;
        std::vector<std::pair<const ValueRep*, std::uint32_t>> open;
        if (root.kind == TJSONKind::Object || root.kind == TJSONKind::Array)
            open.emplace_back(&root, 0);
        while (!open.empty()) {
            auto& [rep, next] = open.back();
            if (next == rep->count) {
                open.pop_back();
                continue;
            }
            const std::uint32_t i = next++;
            const ValueRep& child =
                rep->kind == TJSONKind::Object
                    ? ValueAccess::rep(*ValueAccess::pairValue(*ValueAccess::member(*rep, i)))
                    : ValueAccess::rep(*ValueAccess::element(*rep, i));
            ++count;
            if ((child.kind == TJSONKind::Object || child.kind == TJSONKind::Array) &&
                child.count > 0)
                open.emplace_back(&child, 0);
        }
        return count;
    }

    void closeTop() {
        const Frame f = FFrames.back();
        FFrames.pop_back();
        const std::int64_t estimate = f.rep->count == 0 ? 2 : f.sum;
        if (FSuffixes.ByteSizes)
            FMaker.setEstimate(f.node, estimate + f.memberExtra);
        FStore.setChildren(f.node, FIds.data() + f.childBase, FIds.size() - f.childBase);
        FIds.resize(f.childBase);
        if (!FFrames.empty())
            FFrames.back().sum += estimate + f.memberExtra + 1;
    }

    const TJsonTreeSuffixes& FSuffixes;
    TTreeNodeStore& FStore;
    JsonTextMaker& FMaker;
    std::vector<Frame> FFrames;
    std::vector<std::uint32_t> FIds;
};

} // namespace

void buildJsonTree(const TJSONValue& Root, const TJsonTreeSuffixes& Suffixes, TTreeNodeStore& Store,
                   std::shared_ptr<const void> Owner) {
    auto maker = std::make_shared<JsonTextMaker>(Suffixes, std::move(Owner), Store.textMaker(),
                                                 static_cast<std::uint32_t>(Store.Count() + 1));
    // The maker is in the store before the first node, so that a build that throws leaves
    // nodes whose texts can still be made.
    Store.setTextMaker(maker);
    Builder(Suffixes, Store, *maker).build(Root);
}

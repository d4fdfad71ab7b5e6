// The tree is walked depth first with an explicit stack. Nodes keep no text: each points at the
// member or value it shows, and its text is made from that when it is painted or read. A
// container's size estimate is known only once its children are walked, so it is summed on the
// way up and kept beside the nodes, and only when sizes are shown.
#include "json_tree_builder.h"

#include "json_access.h"
#include "jsonview_errors.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using jsonview_detail::ValueAccess;
using jsonview_detail::ValueRep;

namespace {

void appendDecimal(std::u16string& out, std::int64_t n) {
    char digits[std::numeric_limits<std::int64_t>::digits10 + 2];
    char* const end = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
    out.append(std::begin(digits), end);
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
        out += ValueAccess::Text(r);
        out += u'"';
        break;
    case TJSONKind::Number:
        out += ValueAccess::Text(r);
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
        if (suffixes_.ChildrenCounts) {
            out += u" (";
            appendDecimal(out, rep->count);
            out += u')';
        }
        if (suffixes_.ByteSizes) {
            const std::size_t at = id - firstId_;
            out += u" (size: ";
            appendDecimal(out, at < estimates_.size() ? estimates_[at] : 0);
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
        : suffixes_(suffixes), store_(store), maker_(maker) {}

    void build(const TJSONValue& root) {
        const ValueRep& r = ValueAccess::Rep(root);
        // Room for every node at once: growing the node records by doubling would copy tens of
        // megabytes for a large reply, each copy into fresh pages.
        const std::size_t nodes = countValues(r);
        store_.Reserve(store_.Count() + nodes, 0);
        const std::uint32_t top = store_.AddChild(TTreeNodeStore::kRootId, u"");
        store_.SetTextSource(top, &r, static_cast<unsigned>(Label::Root));
        if (isSimple(r.kind))
            return;
        if (r.kind != TJSONKind::Object && r.kind != TJSONKind::Array) {
            store_.SetTextSlice(top, 0, 0);
            throw EUnknownJsonValueDescendant();
        }
        frames_.push_back({&r, 0, top, ids_.size(), 1, 0});
        while (!frames_.empty()) {
            Frame& f = frames_.back();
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
                const TJSONPair* p = ValueAccess::Member(*f.rep, i);
                child = &ValueAccess::Rep(*ValueAccess::PairValue(*p));
                extra = scalarEstimate(ValueAccess::Rep(*ValueAccess::PairName(*p))) + 1;
                source = p;
                label = Label::Member;
            } else {
                child = &ValueAccess::Rep(*ValueAccess::Element(*f.rep, i));
                source = child;
                label = Label::Element;
            }
            const std::uint32_t id = store_.BeginNode(f.node, i);
            ids_.push_back(id);
            if (isSimple(child->kind)) {
                store_.SetTextSource(id, source, static_cast<unsigned>(label));
                f.sum += scalarEstimate(*child) + extra + 1;
            } else if (child->kind == TJSONKind::Object || child->kind == TJSONKind::Array) {
                store_.SetTextSource(id, source, static_cast<unsigned>(label));
                frames_.push_back({child, 0, id, ids_.size(), 1, extra});
            } else {
                // Keep what was built: close the open containers with what they hold so far.
                store_.SetTextSlice(id, 0, 0);
                while (!frames_.empty())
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
                    ? ValueAccess::Rep(*ValueAccess::PairValue(*ValueAccess::Member(*rep, i)))
                    : ValueAccess::Rep(*ValueAccess::Element(*rep, i));
            ++count;
            if ((child.kind == TJSONKind::Object || child.kind == TJSONKind::Array) &&
                child.count > 0)
                open.emplace_back(&child, 0);
        }
        return count;
    }

    void closeTop() {
        const Frame f = frames_.back();
        frames_.pop_back();
        const std::int64_t estimate = f.rep->count == 0 ? 2 : f.sum;
        if (suffixes_.ByteSizes)
            maker_.setEstimate(f.node, estimate + f.memberExtra);
        store_.SetChildren(f.node, ids_.data() + f.childBase, ids_.size() - f.childBase);
        ids_.resize(f.childBase);
        if (!frames_.empty())
            frames_.back().sum += estimate + f.memberExtra + 1;
    }

    const TJsonTreeSuffixes& suffixes_;
    TTreeNodeStore& store_;
    JsonTextMaker& maker_;
    std::vector<Frame> frames_;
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

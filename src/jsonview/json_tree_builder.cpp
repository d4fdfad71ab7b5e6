// The tree is walked depth first with an explicit stack. A container's text carries its size
// estimate, which is known only once its children are walked, so container texts are written
// when the container closes (nodes still get their ids, and so their order, when they open),
// and every estimate is summed on the way up instead of being recomputed per node.
#include "json_tree_builder.h"

#include "json_access.h"
#include "jsonview_errors.h"

#include <limits>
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

enum class Label : std::uint8_t { Root, Member, Element };

struct Frame {
    const ValueRep* rep;
    std::uint32_t next;
    std::uint32_t node;
    std::size_t childBase;    // this container's children on the shared id stack
    std::int64_t sum;         // 1 + the children's estimates so far, each plus 1
    std::int64_t memberExtra; // a member's name estimate + 1, so that its node shows the
                              // whole member's estimate; 0 otherwise
    Label label;
    const ValueRep* name;
    std::uint32_t index;
};

class Builder {
public:
    Builder(const TJsonTreeSuffixes& suffixes, TTreeNodeStore& store)
        : suffixes_(suffixes), store_(store), text_(store.TextBuffer()) {}

    void build(const TJSONValue& root) {
        const ValueRep& r = ValueAccess::Rep(root);
        const std::uint32_t top = store_.AddChild(TTreeNodeStore::kRootId, u"");
        if (isSimple(r.kind)) {
            const std::size_t offset = text_.size();
            appendTextForm(text_, r);
            store_.SetTextSlice(top, offset, text_.size() - offset);
            return;
        }
        if (r.kind != TJSONKind::Object && r.kind != TJSONKind::Array)
            throw EUnknownJsonValueDescendant();
        frames_.push_back({&r, 0, top, ids_.size(), 1, 0, Label::Root, nullptr, 0});
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.next == f.rep->count) {
                closeTop();
                continue;
            }
            const std::uint32_t i = f.next++;
            const ValueRep* child;
            const ValueRep* name = nullptr;
            std::int64_t extra = 0;
            if (f.rep->kind == TJSONKind::Object) {
                const TJSONPair* p = ValueAccess::Member(*f.rep, i);
                child = &ValueAccess::Rep(*ValueAccess::PairValue(*p));
                name = &ValueAccess::Rep(*ValueAccess::PairName(*p));
                extra = scalarEstimate(*name) + 1;
            } else {
                child = &ValueAccess::Rep(*ValueAccess::Element(*f.rep, i));
            }
            const std::uint32_t id = store_.BeginNode(f.node, i);
            ids_.push_back(id);
            const Label label = name ? Label::Member : Label::Element;
            if (isSimple(child->kind)) {
                const std::size_t offset = text_.size();
                appendLabel(label, name, i);
                appendTextForm(text_, *child);
                store_.SetTextSlice(id, offset, text_.size() - offset);
                f.sum += scalarEstimate(*child) + extra + 1;
            } else if (child->kind == TJSONKind::Object || child->kind == TJSONKind::Array) {
                frames_.push_back({child, 0, id, ids_.size(), 1, extra, label, name, i});
            } else {
                // Keep what was built: close the open containers with what they hold so far.
                store_.SetTextSlice(id, text_.size(), 0);
                while (!frames_.empty())
                    closeTop();
                throw EUnknownJsonValueDescendant();
            }
        }
    }

private:
    void appendLabel(Label label, const ValueRep* name, std::uint32_t index) {
        if (label == Label::Member) {
            text_ += ValueAccess::Text(*name);
            text_ += u" : ";
        } else if (label == Label::Element) {
            text_ += u'[';
            appendDecimal(text_, index);
            text_ += u"] ";
        }
    }

    void closeTop() {
        const Frame f = frames_.back();
        frames_.pop_back();
        const std::int64_t estimate = f.rep->count == 0 ? 2 : f.sum;
        const std::size_t offset = text_.size();
        appendLabel(f.label, f.name, f.index);
        const bool object = f.rep->kind == TJSONKind::Object;
        if (f.label == Label::Root)
            text_ += object ? u"{}" : u"[]";
        else
            text_ += object ? u" {}" : u" []";
        if (suffixes_.ChildrenCounts) {
            text_ += u" (";
            appendDecimal(text_, f.rep->count);
            text_ += u')';
        }
        if (suffixes_.ByteSizes) {
            text_ += u" (size: ";
            appendDecimal(text_, clampEstimate(estimate + f.memberExtra));
            text_ += u" bytes)";
        }
        store_.SetTextSlice(f.node, offset, text_.size() - offset);
        store_.SetChildren(f.node, ids_.data() + f.childBase, ids_.size() - f.childBase);
        ids_.resize(f.childBase);
        if (!frames_.empty())
            frames_.back().sum += estimate + f.memberExtra + 1;
    }

    const TJsonTreeSuffixes& suffixes_;
    TTreeNodeStore& store_;
    TTreeNodeStore::TextBufferType& text_;
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> ids_;
};

} // namespace

void BuildJsonTree(const TJSONValue& Root, const TJsonTreeSuffixes& Suffixes,
                   TTreeNodeStore& Store) {
    Builder(Suffixes, Store).build(Root);
}

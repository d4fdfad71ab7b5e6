// The rules that give a value its text and its size estimate, and the one depth-first walk that
// applies them to a whole tree: the compact text form, the estimates, the tree view's nodes and
// the copied value text all take their walk and their rules from here.
//
// The walk keeps its open containers on an explicit stack, so that it takes whatever depth the
// parse let through (decided in json_parser.cpp, Parser::open) without call depth.
//
// Error contract: the rules never throw; a walk throws std::bad_alloc when its stack cannot
// grow, and passes on whatever its visitor throws.
#pragma once

#include "json_access.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::json::detail {

inline bool isContainer(const ValueRep& r) noexcept {
    return r.kind == TJSONKind::Object || r.kind == TJSONKind::Array;
}

inline bool isScalar(const ValueRep& r) noexcept {
    switch (r.kind) {
    case TJSONKind::String:
    case TJSONKind::Number:
    case TJSONKind::True:
    case TJSONKind::False:
    case TJSONKind::Null:
        return true;
    default:
        return false;
    }
}

// A scalar's characters without quotes: a string's contents, a number's literal as it was
// written, the word of true, false and null. Nothing for any other value.
inline std::u16string_view scalarChars(const ValueRep& r) noexcept {
    using namespace std::string_view_literals; // lengths known when compiled, not counted
    switch (r.kind) {
    case TJSONKind::String:
    case TJSONKind::Number:
        return ValueAccess::text(r);
    case TJSONKind::True:
        return u"true"sv;
    case TJSONKind::False:
        return u"false"sv;
    case TJSONKind::Null:
        return u"null"sv;
    default:
        return {};
    }
}

// Text goes out through a sink with put(char16_t) and put(std::u16string_view), so that one
// writer serves a growing string as well as a text written in two passes.
struct StringSink {
    std::u16string& out;
    void put(char16_t c) { out += c; }
    void put(std::u16string_view text) { out.append(text); }
};

// The two passes of a long text: one counts its units, one writes them into a buffer of exactly
// that size. A 20 MB reply gives 40 MB of text, and growing a buffer to that size would copy
// most of it again, into fresh pages each time.
struct UnitCounter {
    std::size_t units = 0;
    void put(char16_t) { ++units; }
    void put(std::u16string_view text) { units += text.size(); }
};

struct UnitWriter {
    char16_t* at;
    void put(char16_t c) { *at++ = c; }
    void put(std::u16string_view text) { at = std::copy(text.begin(), text.end(), at); }
};

// The compact form keeps a string's contents as they are, between quotes; the copied value text
// escapes them instead, so strings (member names too) are put by a policy.
struct PutQuotedAsIs {
    template <class Out> void operator()(Out& o, std::u16string_view text) const {
        o.put(u'"');
        o.put(text);
        o.put(u'"');
    }
};

// A scalar's text: a string quoted by Quote, any other scalar as its characters. Declared
// inline so that it is compiled into the walks that run it once per scalar of a whole reply.
template <class Out, class Quote>
inline void putScalarText(Out& o, const ValueRep& r, const Quote& quoteString) {
    if (r.kind == TJSONKind::String)
        quoteString(o, ValueAccess::text(r));
    else
        o.put(scalarChars(r));
}

// The compact text form of a scalar, as the value's text and the tree's node texts show it.
inline void appendScalarText(std::u16string& out, const ValueRep& r) {
    StringSink sink{out};
    putScalarText(sink, r, PutQuotedAsIs{});
}

// As node texts and paths show counts, sizes and indexes.
inline void appendDecimal(std::u16string& out, std::int64_t n) {
    char digits[std::numeric_limits<std::int64_t>::digits10 + 2];
    char* const end = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
    out.append(std::begin(digits), end);
}

// Size estimates, in bytes of text: a string counts 6 per UTF-16 unit (the longest escape) and
// its two quotes; a number its literal; true, false and null their letters. Nothing for any
// other value: a container's estimate is summed from its children by ContainerEstimate.
inline std::int64_t scalarEstimate(const ValueRep& r) noexcept {
    switch (r.kind) {
    case TJSONKind::String:
        return 6 * std::int64_t{r.count} + 2;
    case TJSONKind::Number:
        return r.count;
    case TJSONKind::True:
    case TJSONKind::Null:
        return 4;
    case TJSONKind::False:
        return 5;
    default:
        return 0;
    }
}

// A container counts 2 when empty, otherwise 1 and each child's estimate plus 1: its brackets
// and the commas between the children. Sums are 64 bits wide, so no tree that fits in memory
// overflows them; callers saturate where they show an estimate.
class ContainerEstimate {
public:
    void AddChild(std::int64_t childEstimate) noexcept { FSum += childEstimate + 1; }
    std::int64_t total(const ValueRep& container) const noexcept {
        return container.count == 0 ? 2 : FSum;
    }

private:
    std::int64_t FSum = 1;
};

// Where the walk met a value: the root it started from, a member's value, or an element.
enum class Slot : std::uint8_t { Root, Member, Element };

struct Place {
    Slot slot;
    std::uint32_t index;     // among the parent's members or elements; 0 at the root
    const TJSONPair* member; // Slot::Member only
};

inline constexpr Place kRootPlace{Slot::Root, 0, nullptr};

inline Place memberPlace(const TJSONPair& member, std::uint32_t index) noexcept {
    return {Slot::Member, index, &member};
}

// A member's estimate covers its name and colon as well as its value.
inline std::int64_t placedEstimate(std::int64_t valueEstimate, const Place& at) noexcept {
    if (at.slot != Slot::Member)
        return valueEstimate;
    return valueEstimate + scalarEstimate(ValueAccess::rep(*ValueAccess::pairName(*at.member))) + 1;
}

// Walks the value Root, met at At, depth first in text order, and tells V about every value:
//   bool  V.scalar(value, place, parent)  any value that is not a container;
//   Frame V.open(container, place, parent) before its children; the result is kept for it;
//   void  V.close(container, place, frame, parent) after its children.
// Parent points at the frame of the enclosing container, nullptr for Root. When scalar returns
// false the walk stops there, still closing every open container innermost first, so that a
// visitor can leave consistent what it built, and returns false.
template <class Visitor> class Walk {
public:
    using Frame = typename Visitor::Frame;

    explicit Walk(Visitor& v) : FVisitor(v) {}

    bool run(const ValueRep& root, const Place& at) {
        if (!isContainer(root))
            return FVisitor.scalar(root, at, nullptr);
        FOpen.push_back({&root, at, 0, FVisitor.open(root, at, nullptr)});
        bool stopped = false;
        while (!FOpen.empty()) {
            const Next next = stopped ? Next::Close : visitChildren();
            if (next == Next::Stop)
                stopped = true;
            if (next != Next::Descend)
                closeInnermost();
        }
        return !stopped;
    }

private:
    struct Open {
        const ValueRep* rep;
        Place at;
        std::uint32_t next; // the child to visit when the walk comes back to this container
        Frame frame;
    };
    // What the walk does after a child: go on with its next sibling, go into it (it is a
    // container), close the container it is in (the last child is done), or stop.
    enum class Next : std::uint8_t { Sibling, Descend, Close, Stop };

    // Visits the children of the innermost open container, from where it was left, up to its
    // end or into its next container child. Members and elements are read by loops of their
    // own, which keeps the run over a long list of scalars short.
    Next visitChildren() {
        Open& top = FOpen.back();
        const ValueRep& container = *top.rep;
        if (container.kind == TJSONKind::Object) {
            while (top.next < container.count) {
                const std::uint32_t i = top.next++;
                const TJSONPair& member = *ValueAccess::member(container, i);
                const Next next =
                    visit(top.frame, ValueAccess::rep(*ValueAccess::pairValue(member)),
                          memberPlace(member, i));
                if (next != Next::Sibling)
                    return next;
            }
        } else {
            while (top.next < container.count) {
                const std::uint32_t i = top.next++;
                const Next next =
                    visit(top.frame, ValueAccess::rep(*ValueAccess::element(container, i)),
                          Place{Slot::Element, i, nullptr});
                if (next != Next::Sibling)
                    return next;
            }
        }
        return Next::Close;
    }

    Next visit(Frame& parent, const ValueRep& child, const Place& at) {
        if (!isContainer(child))
            return FVisitor.scalar(child, at, &parent) ? Next::Sibling : Next::Stop;
        Frame frame = FVisitor.open(child, at, &parent);
        // The stack may move as it grows: Parent is not to be touched after this.
        FOpen.push_back({&child, at, 0, std::move(frame)});
        return Next::Descend;
    }

    void closeInnermost() {
        Open done = std::move(FOpen.back());
        FOpen.pop_back();
        FVisitor.close(*done.rep, done.at, done.frame,
                       FOpen.empty() ? nullptr : &FOpen.back().frame);
    }

    Visitor& FVisitor;
    std::vector<Open> FOpen;
};

template <class Visitor> bool walkValue(const ValueRep& root, const Place& at, Visitor& v) {
    return Walk<Visitor>(v).run(root, at);
}

// The number of values in a tree, Root included; a value of no known kind counts as one. Lets a
// walk that keeps something per value size its storage once instead of growing it.
class ValueCounter {
public:
    struct Frame {};

    bool scalar(const ValueRep&, const Place&, Frame*) {
        ++FCount;
        return true;
    }
    Frame open(const ValueRep&, const Place&, Frame*) {
        ++FCount;
        return {};
    }
    void close(const ValueRep&, const Place&, Frame&, Frame*) {}

    std::size_t count() const { return FCount; }

private:
    std::size_t FCount = 0;
};

inline std::size_t countValues(const ValueRep& root) {
    ValueCounter counter;
    walkValue(root, kRootPlace, counter);
    return counter.count();
}

// Writes the compact text form: no whitespace between tokens, strings put by Quote.
template <class Out, class Quote> class CompactTextWriter {
public:
    struct Frame {};

    CompactTextWriter(Out& o, Quote quoteString) : FOut(o), FQuote(std::move(quoteString)) {}

    bool scalar(const ValueRep& value, const Place& at, Frame*) {
        lead(at);
        putScalarText(FOut, value, FQuote);
        return true;
    }
    Frame open(const ValueRep& container, const Place& at, Frame*) {
        lead(at);
        FOut.put(container.kind == TJSONKind::Object ? u'{' : u'[');
        return {};
    }
    void close(const ValueRep& container, const Place&, Frame&, Frame*) {
        FOut.put(container.kind == TJSONKind::Object ? u'}' : u']');
    }

private:
    // What stands before a value: the comma after its predecessor, a member's name and colon.
    void lead(const Place& at) {
        if (at.index > 0)
            FOut.put(u',');
        if (at.slot == Slot::Member) {
            FQuote(FOut, ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(*at.member))));
            FOut.put(u':');
        }
    }

    Out& FOut;
    Quote FQuote;
};

// The compact text form of Value, met at At, with strings put by Quote.
template <class Quote>
std::u16string compactText(const ValueRep& value, const Place& at, const Quote& quoteString) {
    UnitCounter counter;
    CompactTextWriter counting(counter, quoteString);
    walkValue(value, at, counting);
    std::u16string text(counter.units, u'\0');
    UnitWriter writer{text.data()};
    CompactTextWriter writing(writer, quoteString);
    walkValue(value, at, writing);
    return text;
}

} // namespace halvo::json::detail

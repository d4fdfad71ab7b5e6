// The comparison's walk: the later model depth first on a stack of its own (a reply nests deeper
// than calls can), the earlier bytes read alongside by the scanner (json_compare_scan.h). Each
// open container keeps how its children meet the earlier ones: in order, by an index of the
// earlier names, by position, by key in order, or by an index of the earlier keys. The indexes
// are built only where the orders part, from the rest of the earlier container's bytes, and
// dropped when it closes.
#include "halvo/json/json_compare.h"

#include "json_access.h"
#include "json_compare_index.h"
#include "json_compare_scan.h"
#include "json_text_out.h"
#include "json_walk.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace halvo::json {

using detail::Place;
using detail::Slot;
using detail::ValueAccess;
using detail::ValueRep;
using detail::compare::EarlierIndex;
using detail::compare::KeySet;
using detail::compare::kNone;
using detail::compare::Scanner;
using detail::compare::StringSpan;

// Fills a TJSONChanges; the one writer of its parts.
class TJSONChangesBuilder {
public:
    TJSONChangesBuilder(TJSONChanges& out, std::size_t maxKept) : FOut(out), FMaxKept(maxKept) {}

    void setStatus(TJSONCompareStatus status) { FOut.FStatus = status; }
    std::u16string& chars() { return FOut.FChars; }

    // Keeps an earlier value whose characters were appended to chars() from charsAt on; kNone
    // once the result is full (the characters are dropped again).
    std::uint32_t earlier(TJSONKind kind, std::uint32_t count, std::size_t charsAt,
                          std::size_t offset, std::size_t length) {
        const std::size_t chars = FOut.FChars.size() - charsAt;
        if (!keep(sizeof(TJSONChanges::Earlier) + chars * sizeof(char16_t))) {
            FOut.FChars.resize(charsAt);
            return kNoEarlier;
        }
        FOut.FEarlier.push_back({kind, count, charsAt, chars, offset, length});
        return static_cast<std::uint32_t>(FOut.FEarlier.size() - 1);
    }
    void mark(std::uint32_t row, std::uint32_t rows, TJSONChangeKind kind, std::uint32_t earlier) {
        ++(kind == TJSONChangeKind::Changed ? FOut.FChanged : FOut.FAdded);
        if (keep(sizeof(TJSONChangeMark)))
            FOut.FMarks.push_back({row, rows, kind, earlier});
    }
    void removed(TJSONRemoved entry) {
        ++FOut.FRemovedCount;
        if (keep(sizeof(TJSONRemoved) + entry.path.size() * sizeof(char16_t)))
            FOut.FRemoved.push_back(std::move(entry));
    }
    // Whether the result keeps no more: what follows is only counted.
    bool full() const noexcept { return FFull; }
    void countRemoved() { ++FOut.FRemovedCount; }
    void clear() {
        FOut.FChanged = FOut.FAdded = FOut.FRemovedCount = 0;
        dropDetails();
    }
    // After the walk: a result that could not keep everything keeps nothing but its counts.
    void finish() {
        if (!FFull) {
            // What grew by doubling keeps only what it holds.
            FOut.FMarks.shrink_to_fit();
            FOut.FEarlier.shrink_to_fit();
            FOut.FChars.shrink_to_fit();
            FOut.FRemoved.shrink_to_fit();
            return;
        }
        dropDetails();
        setStatus(TJSONCompareStatus::TooManyChanges);
    }

    static constexpr std::uint32_t kNoEarlier = std::numeric_limits<std::uint32_t>::max();

private:
    bool keep(std::size_t bytes) {
        if (FFull || FKept + bytes > FMaxKept) {
            FFull = true;
            return false;
        }
        FKept += bytes;
        return true;
    }
    // Released, not only emptied (assigning {} to a vector keeps its storage).
    void dropDetails() {
        std::vector<TJSONChangeMark>().swap(FOut.FMarks);
        std::vector<TJSONRemoved>().swap(FOut.FRemoved);
        std::vector<TJSONChanges::Earlier>().swap(FOut.FEarlier);
        std::u16string().swap(FOut.FChars);
    }

    TJSONChanges& FOut;
    std::size_t FMaxKept;
    std::size_t FKept = 0;
    bool FFull = false;
};

namespace {

// The keys an array of objects may be matched by, in the order they are tried.
constexpr std::array<std::u16string_view, 4> kKeyNames{u"slug", u"id", u"symbol", u"code"};

bool sameUnits(std::string_view ascii, std::u16string_view units) noexcept {
    if (ascii.size() != units.size())
        return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (static_cast<unsigned char>(ascii[i]) != units[i])
            return false;
    return true;
}

void appendAscii(std::u16string& out, std::string_view ascii) {
    out.append(ascii.begin(), ascii.end());
}

// A member's value, or null: the first member of that name, as TJSONObject::getValue.
const ValueRep* memberValue(const ValueRep& object, std::u16string_view name) noexcept {
    for (std::uint32_t i = 0; i < object.count; ++i) {
        const TJSONPair& p = *ValueAccess::member(object, i);
        if (ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(p))) == name)
            return &ValueAccess::rep(*ValueAccess::pairValue(p));
    }
    return nullptr;
}

bool isKeyKind(TJSONKind kind) noexcept {
    return kind == TJSONKind::String || kind == TJSONKind::Number;
}

// An element's key: the value of its member Name when that is a string or a number.
const ValueRep* keyOf(const ValueRep& element, std::u16string_view name) noexcept {
    if (element.kind != TJSONKind::Object)
        return nullptr;
    const ValueRep* v = memberValue(element, name);
    return v && isKeyKind(v->kind) ? v : nullptr;
}

// How the earlier value was reached from its container, for the paths of what was removed.
struct Step {
    Slot slot;
    std::u16string_view name; // Slot::Member
    std::uint32_t index;      // Slot::Element: among the earlier elements
};

// KeyedInOrder: an array matched by key whose earlier elements carry the same keys in the same
// order so far; ByKey once they part.
enum class Mode : std::uint8_t { InOrder, ByName, ByPosition, KeyedInOrder, ByKey };

struct Frame {
    const ValueRep* rep;
    std::uint32_t next;
    std::uint32_t row;
    Mode mode;
    bool oldFirst;
    bool oldDone;
    std::uint32_t oldCount;
    Step step;
    std::u16string_view keyName;
    std::uint32_t depth; // of its index among the comparer's, ByName and ByKey only
    const std::uint8_t* end;
};

class Comparer {
public:
    Comparer(std::string_view earlier, TJSONChanges& out, std::size_t maxKept)
        : FScan(reinterpret_cast<const std::uint8_t*>(earlier.data()),
                reinterpret_cast<const std::uint8_t*>(earlier.data()) + earlier.size()),
          FOut(out, maxKept) {}

    void run(const ValueRep& root) {
        FScan.skipWs(); // before every later value the scanner stands past whitespace already
        compareValue(root, {Slot::Root, {}, 0});
        while (FDepth > 0 && !FScan.broken()) {
            Frame& f = FFrames[FDepth - 1];
            if (f.next < f.rep->count)
                visitChild(FDepth - 1);
            else
                closeFrame(FDepth - 1);
        }
        if (FScan.broken()) {
            FOut.clear();
            FOut.setStatus(TJSONCompareStatus::EarlierUnreadable);
            return;
        }
        FOut.finish();
    }

private:
    void compareValue(const ValueRep& v, const Step& step) {
        const std::uint32_t row = FRow++;
        // Past whitespace: each member and element is read to its value, and each index keeps
        // where that stands.
        const std::uint8_t* const start = FScan.at();
        const Scanner::Token t = FScan.peekHere();
        if (t == Scanner::Token::Bad) {
            FScan.breakOff();
            return;
        }
        if (detail::isScalar(v)) {
            bool read = false;
            if (sameScalar(v, t, read))
                return;
            if (read && FOut.full()) {
                // Read already as passing it over would read it, and nothing more is kept.
                FOut.mark(row, 1, TJSONChangeKind::Changed, TJSONChangesBuilder::kNoEarlier);
                return;
            }
            FScan.seek(start);
            FOut.mark(row, 1, TJSONChangeKind::Changed, recordEarlier());
            return;
        }
        const bool same = (v.kind == TJSONKind::Object && t == Scanner::Token::Object) ||
                          (v.kind == TJSONKind::Array && t == Scanner::Token::Array);
        if (!same) {
            const auto rows = static_cast<std::uint32_t>(detail::countValues(v));
            FOut.mark(row, rows, TJSONChangeKind::Changed, recordEarlier());
            FRow = row + rows;
            return;
        }
        FScan.enter();
        Frame& f = pushFrame();
        f.rep = &v;
        f.next = 0;
        f.row = row;
        f.oldFirst = true;
        f.oldDone = false;
        f.oldCount = 0;
        f.step = step;
        f.end = nullptr;
        f.depth = static_cast<std::uint32_t>(FDepth - 1);
        if (v.kind == TJSONKind::Object) {
            f.mode = Mode::InOrder;
            return;
        }
        f.keyName = chooseKey(v);
        // A keyed array is indexed only once the earlier keys part from the later ones: most
        // calls list the same items in the same order.
        f.mode = f.keyName.empty() ? Mode::ByPosition : Mode::KeyedInOrder;
    }

    const std::uint8_t* valueStart() {
        FScan.skipWs();
        return FScan.at();
    }

    // Kept apart from the frames, which are opened for every container: the indexes only for
    // those whose children part from the earlier order.
    EarlierIndex& indexOf(const Frame& f) {
        if (FIndexes.size() <= f.depth)
            FIndexes.resize(f.depth + std::size_t{1});
        return FIndexes[f.depth];
    }

    Frame& pushFrame() {
        if (FDepth == FFrames.size())
            FFrames.emplace_back();
        return FFrames[FDepth++];
    }

    // Read: whether a different value was read whole, as skipEarlier would have read it.
    bool sameScalar(const ValueRep& v, Scanner::Token t, bool& read) {
        switch (v.kind) {
        case TJSONKind::String: {
            if (t != Scanner::Token::String)
                return false;
            if (FScan.skipSameString(ValueAccess::text(v)))
                return true;
            StringSpan s;
            read = true;
            return FScan.readString(s) && sameString(s, ValueAccess::text(v));
        }
        case TJSONKind::Number: {
            if (t != Scanner::Token::Number)
                return false;
            if (FScan.skipSameAscii(ValueAccess::text(v)))
                return true;
            std::string_view literal;
            read = true;
            return FScan.readNumber(literal, FNumberScratch) &&
                   sameUnits(literal, ValueAccess::text(v));
        }
        case TJSONKind::True:
            return t == Scanner::Token::True && FScan.readWord(t);
        case TJSONKind::False:
            return t == Scanner::Token::False && FScan.readWord(t);
        default:
            return t == Scanner::Token::Null && FScan.readWord(t);
        }
    }

    bool sameString(const StringSpan& s, std::u16string_view units) {
        if (!s.escaped)
            return detail::compare::sameText(s.begin, s.size, units);
        FScratch.clear();
        return decodeInto(s, FScratch) && FScratch == units;
    }

    // Appends the string's characters, escapes decoded as the parse decodes them.
    bool decodeInto(const StringSpan& s, std::u16string& out) {
        const std::string_view bytes(reinterpret_cast<const char*>(s.begin), s.size);
        if (!s.escaped) {
            const std::size_t at = out.size();
            out.resize(at + halvo::text::utf16Capacity(bytes));
            out.resize(at + halvo::text::utf8ToUtf16(bytes, out.data() + at));
            return true;
        }
        const std::uint8_t* p = s.begin;
        const std::uint8_t* const end = s.begin + s.size;
        while (p < end) {
            const std::uint8_t c = *p;
            if (c >= 0x80) {
                halvo::text::appendUtf16(out, halvo::text::decodeUtf8Char(p, end));
                continue;
            }
            ++p;
            if (c != '\\') {
                out += static_cast<char16_t>(c);
                continue;
            }
            char16_t unit;
            if (p == end || !escaped(p, end, unit))
                return broken();
            out += unit;
        }
        return true;
    }

    // The unit an escape spells, P on the byte after the backslash and then past the escape;
    // false when it spells none.
    static bool escaped(const std::uint8_t*& p, const std::uint8_t* end, char16_t& unit) {
        switch (*p++) {
        case '"':
            unit = u'"';
            return true;
        case '\\':
            unit = u'\\';
            return true;
        case '/':
            unit = u'/';
            return true;
        case 'b':
            unit = u'\b';
            return true;
        case 'f':
            unit = u'\f';
            return true;
        case 'n':
            unit = u'\n';
            return true;
        case 'r':
            unit = u'\r';
            return true;
        case 't':
            unit = u'\t';
            return true;
        case 'u': {
            if (end - p < 4)
                return false;
            unsigned v = 0;
            for (int i = 0; i < 4; ++i) {
                const std::uint8_t h = p[i];
                const int d = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
                if (d < 0)
                    return false;
                v = (v << 4) | static_cast<unsigned>(d);
            }
            p += 4;
            // The unit as spelled: a surrogate stays a unit of its own, paired or not.
            unit = static_cast<char16_t>(v);
            return true;
        }
        default:
            return false;
        }
    }

    bool broken() {
        FScan.breakOff();
        return false;
    }

    // Reads the value at the cursor and keeps what it was; returns its index.
    std::uint32_t recordEarlier() {
        if (FOut.full()) {
            // Nothing more is kept (a reply whose every item moved): the value is only passed,
            // but found unreadable as reading it would have found it.
            skipEarlier();
            return TJSONChangesBuilder::kNoEarlier;
        }
        const std::uint8_t* const start = valueStart();
        std::u16string& chars = FOut.chars();
        const std::size_t charsAt = chars.size();
        const Scanner::Token t = FScan.peekHere();
        TJSONKind kind = TJSONKind::Null;
        std::uint32_t count = 0;
        switch (t) {
        case Scanner::Token::Object:
        case Scanner::Token::Array:
            kind = t == Scanner::Token::Object ? TJSONKind::Object : TJSONKind::Array;
            FScan.skipValue(&count);
            break;
        case Scanner::Token::String: {
            kind = TJSONKind::String;
            StringSpan s;
            if (FScan.readString(s))
                decodeInto(s, chars);
            break;
        }
        case Scanner::Token::Number: {
            kind = TJSONKind::Number;
            std::string_view literal;
            if (FScan.readNumber(literal, FNumberScratch))
                appendAscii(chars, literal);
            break;
        }
        case Scanner::Token::True:
        case Scanner::Token::False:
        case Scanner::Token::Null:
            kind = t == Scanner::Token::True    ? TJSONKind::True
                   : t == Scanner::Token::False ? TJSONKind::False
                                                : TJSONKind::Null;
            if (FScan.readWord(t))
                appendAscii(chars, t == Scanner::Token::True    ? "true"
                                   : t == Scanner::Token::False ? "false"
                                                                : "null");
            break;
        default:
            FScan.breakOff();
            break;
        }
        return FOut.earlier(kind, count, charsAt, FScan.offsetOf(start),
                            static_cast<std::size_t>(FScan.at() - start));
    }

    void skipEarlier() {
        if (FScan.peek() != Scanner::Token::String) {
            FScan.skipValue();
            return;
        }
        StringSpan s;
        if (FScan.readString(s) && s.escaped) {
            FScratch.clear();
            decodeInto(s, FScratch);
        }
    }

    void markAdded(const ValueRep& v) {
        const auto rows =
            detail::isContainer(v) ? static_cast<std::uint32_t>(detail::countValues(v)) : 1u;
        FOut.mark(FRow, rows, TJSONChangeKind::Added, kNone);
        FRow += rows;
    }

    void visitChild(std::size_t depth) {
        Frame& f = FFrames[depth];
        const std::uint32_t i = f.next++;
        if (f.rep->kind == TJSONKind::Object)
            visitMember(f, *ValueAccess::member(*f.rep, i));
        else
            visitElement(f, ValueAccess::rep(*ValueAccess::element(*f.rep, i)));
        // F may have moved: a child container was pushed.
    }

    void visitMember(Frame& f, const TJSONPair& member) {
        const std::u16string_view name =
            ValueAccess::text(ValueAccess::rep(*ValueAccess::pairName(member)));
        const ValueRep& value = ValueAccess::rep(*ValueAccess::pairValue(member));
        if (f.mode == Mode::InOrder && !f.oldDone) {
            const std::uint8_t* const before = FScan.at();
            StringSpan s;
            bool same = false;
            if (FScan.nextMember(f.oldFirst, s, name, &same)) {
                if (same || sameString(s, name)) {
                    f.oldFirst = false;
                    compareValue(value, {Slot::Member, name, 0});
                    return;
                }
                // The names part here: the rest of the earlier object is found by name.
                FScan.seek(before);
                indexNames(f);
                if (FScan.broken())
                    return;
            } else {
                f.oldDone = true;
            }
        }
        if (f.mode == Mode::InOrder) {
            markAdded(value);
            return;
        }
        const EarlierIndex::Entry* e = indexOf(f).take(TJSONKind::String, name);
        if (!e) {
            markAdded(value);
            return;
        }
        FScan.seek(e->value);
        compareValue(value, {Slot::Member, name, 0});
    }

    void visitElement(Frame& f, const ValueRep& element) {
        if (f.mode == Mode::ByPosition) {
            if (!f.oldDone) {
                if (FScan.nextElement(f.oldFirst)) {
                    f.oldFirst = false;
                    compareValue(element, {Slot::Element, {}, f.oldCount++});
                    return;
                }
                f.oldDone = true;
            }
            markAdded(element);
            return;
        }
        const ValueRep* key = keyOf(element, f.keyName);
        if (f.mode == Mode::KeyedInOrder) {
            if (f.oldDone) {
                markAdded(element);
                return;
            }
            const std::uint8_t* const before = FScan.at();
            if (!FScan.nextElement(f.oldFirst)) {
                // The earlier elements are all met: nothing is left for this one's key.
                f.oldDone = true;
                markAdded(element);
                return;
            }
            const std::uint8_t* const start = FScan.at();
            const bool meets = earlierKeyIs(f.keyName, key);
            if (FScan.broken())
                return;
            FScan.seek(start);
            if (meets) {
                f.oldFirst = false;
                compareValue(element, {Slot::Element, {}, f.oldCount++});
                return;
            }
            // The keys part here: the rest of the earlier array is found by key. Every earlier
            // element before it met a later one of its own key (or, without one, the keyless
            // one at its place), as the index would have matched them.
            FScan.seek(before);
            indexKeys(f);
            if (FScan.broken())
                return;
            f.mode = Mode::ByKey;
        }
        const EarlierIndex::Entry* e =
            key ? indexOf(f).take(key->kind, ValueAccess::text(*key)) : indexOf(f).takeKeyless();
        if (!e) {
            markAdded(element);
            return;
        }
        FScan.seek(e->value);
        compareValue(element, {Slot::Element, {}, e->ordinal});
    }

    // The earlier object's members from the cursor on, by name; the cursor ends past it.
    void indexNames(Frame& f) {
        f.mode = Mode::ByName;
        indexOf(f).clear();
        StringSpan s;
        while (FScan.nextMember(f.oldFirst, s)) {
            f.oldFirst = false;
            const std::size_t at = indexOf(f).chars().size();
            if (!decodeInto(s, indexOf(f).chars()))
                return;
            indexOf(f).add(TJSONKind::String, at, valueStart());
            if (!FScan.skipValue())
                return;
        }
        f.oldDone = true;
        f.end = FScan.at();
        indexOf(f).buildTable();
    }

    // Whether the earlier element at the cursor has Key (null: no key) under Name, as the index
    // would find it: the first member of that name, when a string or a number. The cursor is
    // left anywhere within the element.
    bool earlierKeyIs(std::u16string_view name, const ValueRep* key) {
        if (FScan.peek() != Scanner::Token::Object)
            return !key;
        FScan.enter();
        bool first = true;
        StringSpan s;
        bool same = false;
        while (FScan.nextMember(first, s, name, &same)) {
            first = false;
            if (!same && !sameString(s, name)) {
                if (!FScan.skipValue())
                    return false;
                continue;
            }
            const Scanner::Token t = FScan.peek();
            if (t == Scanner::Token::String) {
                if (!key || key->kind != TJSONKind::String)
                    return false;
                if (FScan.skipSameString(ValueAccess::text(*key)))
                    return true;
                StringSpan v;
                return FScan.readString(v) && sameString(v, ValueAccess::text(*key));
            }
            if (t == Scanner::Token::Number) {
                if (!key || key->kind != TJSONKind::Number)
                    return false;
                if (FScan.skipSameAscii(ValueAccess::text(*key)))
                    return true;
                std::string_view literal;
                return FScan.readNumber(literal, FNumberScratch) &&
                       sameUnits(literal, ValueAccess::text(*key));
            }
            return !key;
        }
        return !key && !FScan.broken();
    }

    // The earlier array's elements by their keys from the cursor on (those before it met their
    // later elements in order), the cursor past its end.
    void indexKeys(Frame& f) {
        indexOf(f).clear();
        indexOf(f).setFirstOrdinal(f.oldCount);
        bool first = f.oldFirst;
        while (FScan.nextElement(first)) {
            first = false;
            const std::uint8_t* const start = valueStart();
            const std::size_t at = indexOf(f).chars().size();
            TJSONKind kind = TJSONKind::Null;
            if (FScan.peekHere() == Scanner::Token::Object) {
                FScan.enter();
                kind = readKey(f);
            } else if (!FScan.skipValue()) {
                return;
            }
            if (FScan.broken())
                return;
            indexOf(f).add(kind, at, start);
        }
        f.oldDone = true;
        f.end = FScan.at();
        indexOf(f).buildTable();
    }

    // Reads the members of an earlier element up to its end, the first of the key's name kept
    // when its value is a string or a number; returns the key's kind, Null when it has none.
    TJSONKind readKey(Frame& f) {
        TJSONKind kind = TJSONKind::Null;
        bool first = true;
        StringSpan s;
        bool same = false;
        while (FScan.nextMember(first, s, f.keyName, &same)) {
            first = false;
            if (!same && !sameString(s, f.keyName)) {
                if (!FScan.skipValue())
                    return kind;
                continue;
            }
            const Scanner::Token t = FScan.peek();
            if (t == Scanner::Token::String) {
                StringSpan v;
                if (FScan.readString(v) && decodeInto(v, indexOf(f).chars()))
                    kind = TJSONKind::String;
            } else if (t == Scanner::Token::Number) {
                std::string_view literal;
                if (FScan.readNumber(literal, FNumberScratch)) {
                    appendAscii(indexOf(f).chars(), literal);
                    kind = TJSONKind::Number;
                }
            } else if (!FScan.skipValue()) {
                return kind;
            }
            // The key is known: the rest of the element only needs its end.
            FScan.skipRest();
            return kind;
        }
        return kind;
    }

    // The first key name that all but one in twenty elements carry, unique among them.
    std::u16string_view chooseKey(const ValueRep& array) {
        const std::uint32_t n = array.count;
        if (n == 0)
            return {};
        const std::uint32_t allowed = n / 20;
        std::uint32_t others = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            if (ValueAccess::rep(*ValueAccess::element(array, i)).kind != TJSONKind::Object &&
                ++others > allowed)
                return {};
        for (const std::u16string_view name : kKeyNames) {
            FKeys.reset(n);
            std::uint32_t missing = 0;
            bool fits = true;
            for (std::uint32_t i = 0; i < n && fits; ++i) {
                const ValueRep* key =
                    keyOf(ValueAccess::rep(*ValueAccess::element(array, i)), name);
                fits = key ? FKeys.insert(*key) : ++missing <= allowed;
            }
            if (fits)
                return name;
        }
        return {};
    }

    void closeFrame(std::size_t depth) {
        Frame& f = FFrames[depth];
        if (f.mode == Mode::InOrder || f.mode == Mode::ByPosition || f.mode == Mode::KeyedInOrder) {
            StringSpan s;
            while (!f.oldDone) {
                const bool more = f.mode == Mode::InOrder ? FScan.nextMember(f.oldFirst, s)
                                                          : FScan.nextElement(f.oldFirst);
                if (!more)
                    break;
                f.oldFirst = false;
                FName.clear();
                if (f.mode == Mode::InOrder && !decodeInto(s, FName))
                    break;
                removed(depth, f.mode == Mode::InOrder ? Step{Slot::Member, FName, 0}
                                                       : Step{Slot::Element, {}, f.oldCount++});
            }
        } else {
            for (const EarlierIndex::Entry& e : indexOf(f).entries()) {
                if (e.used)
                    continue;
                FScan.seek(e.value);
                removed(depth, f.mode == Mode::ByName ? Step{Slot::Member, indexOf(f).charsOf(e), 0}
                                                      : Step{Slot::Element, {}, e.ordinal});
                if (FScan.broken())
                    break;
            }
            if (f.end)
                FScan.seek(f.end);
        }
        --FDepth;
    }

    // The value at the cursor, child of the container at depth, as removed.
    void removed(std::size_t depth, const Step& step) {
        if (FOut.full()) {
            FOut.countRemoved();
            skipEarlier();
            return;
        }
        std::u16string path = u"$";
        detail::StringSink sink{path};
        const auto put = [&](const Step& s) {
            if (s.slot == Slot::Member)
                detail::putPathMember(sink, s.name, detail::PathStyle::Normalized);
            else if (s.slot == Slot::Element)
                detail::putPathIndex(sink, s.index);
        };
        for (std::size_t d = 0; d <= depth; ++d)
            put(FFrames[d].step);
        put(step);
        const std::uint32_t earlier = recordEarlier();
        FOut.removed({std::move(path), FFrames[depth].row, FRow, earlier});
    }

    Scanner FScan;
    TJSONChangesBuilder FOut;
    std::vector<Frame> FFrames;
    std::vector<EarlierIndex> FIndexes;
    std::size_t FDepth = 0;
    std::uint32_t FRow = 0;
    KeySet FKeys;
    std::u16string FScratch;
    std::u16string FName;
    std::string FNumberScratch;
};

} // namespace

TJSONChanges compareReplies(std::string_view earlierUtf8, const TJSONValue& later,
                            const TJSONCompareOptions& options) {
    TJSONChanges changes;
    if (earlierUtf8.size() > options.maxBytes) {
        TJSONChangesBuilder(changes, 0).setStatus(TJSONCompareStatus::TooLarge);
        return changes;
    }
    const std::size_t maxKept = options.maxKeptBytes
                                    ? options.maxKeptBytes
                                    : std::max(earlierUtf8.size(), kJSONCompareMinKeptBytes);
    Comparer(earlierUtf8, changes, maxKept).run(ValueAccess::rep(later));
    return changes;
}

} // namespace halvo::json

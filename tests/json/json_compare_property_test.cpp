// Random pairs of small documents, compared by compareReplies and by a plain definition written
// here over the two models (maps of names and keys, recursion): the same lines and the same mark
// on every row.
#include "halvo/json/json_compare.h"

#include "halvo/json/json_rows.h"
#include "halvo/text/utf.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using halvo::json::TJSONKind;
using halvo::json::TJSONRowMark;

struct Member;

// A document to write, as the generator makes it.
struct Node {
    TJSONKind kind = TJSONKind::Null;
    std::string text; // a string's characters (UTF-8) or a number's literal
    std::vector<Member> members;
    std::vector<Node> elements;
};

struct Member {
    std::string first;
    Node second;
};

class Generator {
public:
    explicit Generator(unsigned seed) : FRng(seed) {}

    Node value(int depth) {
        const int pick = below(depth >= 3 ? 5 : 8);
        if (pick == 5)
            return object(depth);
        if (pick == 6)
            return array(depth);
        if (pick == 7)
            return keyedArray(depth);
        return scalar();
    }

    // A copy of N with some of it changed: scalars, members added, removed and reordered,
    // elements inserted at the top and removed.
    Node mutate(const Node& n, int depth) {
        if (chance(8))
            return value(depth); // replaced whole, perhaps by another kind
        Node out = n;
        if (n.kind == TJSONKind::Object) {
            for (auto& m : out.members)
                m.second = mutate(m.second, depth + 1);
            if (!out.members.empty() && chance(5))
                out.members.erase(out.members.begin() +
                                  below(static_cast<int>(out.members.size())));
            if (chance(5))
                out.members.insert(out.members.begin() +
                                       below(static_cast<int>(out.members.size()) + 1),
                                   {name(), value(depth + 1)});
            if (out.members.size() > 1 && chance(4))
                std::swap(out.members.front(), out.members.back());
        } else if (n.kind == TJSONKind::Array) {
            for (auto& e : out.elements)
                e = mutate(e, depth + 1);
            if (!out.elements.empty() && chance(5))
                out.elements.erase(out.elements.begin() +
                                   below(static_cast<int>(out.elements.size())));
            if (chance(4))
                out.elements.insert(out.elements.begin(), !n.elements.empty() && chance(2)
                                                              ? keyed(depth + 1)
                                                              : value(depth + 1));
        } else if (chance(4)) {
            return scalar();
        }
        return out;
    }

    // The text of N; Fancy: with the document's whitespace between tokens and escapes in strings.
    std::string write(const Node& n, bool fancy) {
        std::string out;
        put(out, n, fancy);
        return out;
    }

private:
    int below(int n) { return static_cast<int>(FRng() % static_cast<unsigned>(n)); }
    bool chance(int oneIn) { return below(oneIn) == 0; }

    std::string name() {
        static const char* const kNames[] = {"a", "b", "c", "slug", "id", "\xC3\xA9"};
        return kNames[below(6)];
    }

    Node scalar() {
        static const char* const kNumbers[] = {"0", "1", "1.0", "-2", "1e2"};
        static const char* const kStrings[] = {
            "x", "y", "\xC3\xA9", "\"q\"", "\xD8\xB7\xD9\x84\xD8\xA7", ""};
        Node n;
        switch (below(5)) {
        case 0:
            n.kind = TJSONKind::Number;
            n.text = kNumbers[below(5)];
            break;
        case 1:
        case 2:
            n.kind = TJSONKind::String;
            n.text = kStrings[below(6)];
            break;
        case 3:
            n.kind = chance(2) ? TJSONKind::True : TJSONKind::False;
            break;
        default:
            n.kind = TJSONKind::Null;
            break;
        }
        return n;
    }

    Node object(int depth) {
        Node n;
        n.kind = TJSONKind::Object;
        for (int i = below(5); i > 0; --i)
            n.members.push_back({name(), value(depth + 1)});
        return n;
    }

    Node array(int depth) {
        Node n;
        n.kind = TJSONKind::Array;
        for (int i = below(5); i > 0; --i)
            n.elements.push_back(value(depth + 1));
        return n;
    }

    // An object with a slug or an id, often unique among its neighbours, sometimes not.
    Node keyed(int depth) {
        static const char* const kSlugs[] = {"u", "v", "w", "x", "y", "z"};
        Node n;
        n.kind = TJSONKind::Object;
        Node key;
        key.kind = chance(3) ? TJSONKind::Number : TJSONKind::String;
        key.text = key.kind == TJSONKind::Number ? std::to_string(below(6)) : kSlugs[below(6)];
        if (!chance(8))
            n.members.push_back({chance(3) ? "id" : "slug", key});
        if (chance(2))
            n.members.push_back({"p", scalar()});
        if (chance(3))
            n.members.push_back({"q", value(depth + 1)});
        return n;
    }

    Node keyedArray(int depth) {
        Node n;
        n.kind = TJSONKind::Array;
        for (int i = below(6); i > 0; --i)
            n.elements.push_back(keyed(depth + 1));
        return n;
    }

    void space(std::string& out, bool fancy) {
        if (!fancy || !chance(3))
            return;
        static const char* const kSpaces[] = {" ", "\n", "\t", "\xC2\xA0", "\xE3\x80\x80"};
        out += kSpaces[below(5)];
    }

    void putString(std::string& out, const std::string& text, bool fancy) {
        out += '"';
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (fancy && c == 'x' && chance(2)) {
                out += "\\u0078";
            } else if (fancy && text.compare(i, 2, "\xC3\xA9") == 0 && chance(2)) {
                out += chance(2) ? "\\u00e9" : "\\u00E9";
                ++i;
            } else {
                out += c;
            }
        }
        out += '"';
    }

    void put(std::string& out, const Node& n, bool fancy) {
        space(out, fancy);
        switch (n.kind) {
        case TJSONKind::Object:
            out += '{';
            for (std::size_t i = 0; i < n.members.size(); ++i) {
                if (i)
                    out += ',';
                space(out, fancy);
                putString(out, n.members[i].first, fancy);
                space(out, fancy);
                out += ':';
                put(out, n.members[i].second, fancy);
            }
            space(out, fancy);
            out += '}';
            break;
        case TJSONKind::Array:
            out += '[';
            for (std::size_t i = 0; i < n.elements.size(); ++i) {
                if (i)
                    out += ',';
                put(out, n.elements[i], fancy);
            }
            space(out, fancy);
            out += ']';
            break;
        case TJSONKind::String:
            putString(out, n.text, fancy);
            break;
        case TJSONKind::Number:
            out += n.text;
            break;
        case TJSONKind::True:
            out += "true";
            break;
        case TJSONKind::False:
            out += "false";
            break;
        case TJSONKind::Null:
            out += "null";
            break;
        }
        space(out, fancy);
    }

    std::mt19937 FRng;
};

std::string utf8(std::u16string_view text) {
    return halvo::text::utf16ToUtf8(text);
}

// A value as the tree shows it.
std::string shown(const TJSONValue& v) {
    switch (v.kind()) {
    case TJSONKind::Object:
        return "{} (" + std::to_string(v.asObject()->Size()) + ")";
    case TJSONKind::Array:
        return "[] (" + std::to_string(v.asArray()->Size()) + ")";
    case TJSONKind::String:
        return "\"" + utf8(v.asString()->value()) + "\"";
    case TJSONKind::Number:
        return utf8(v.asString()->value());
    case TJSONKind::True:
        return "true";
    case TJSONKind::False:
        return "false";
    default:
        return "null";
    }
}

bool sameScalar(const TJSONValue& a, const TJSONValue& b) {
    if (a.kind() != b.kind())
        return false;
    if (a.asString())
        return a.asString()->value() == b.asString()->value();
    return true;
}

using Key = std::pair<TJSONKind, std::u16string>;

// The element's key: its first member of that name, when a string or a number.
const TJSONValue* keyValue(const TJSONValue& element, std::u16string_view name) {
    const TJSONObject* o = element.asObject();
    if (!o)
        return nullptr;
    const TJSONValue* v = o->getValue(name);
    return v && v->asString() ? v : nullptr;
}

std::u16string naiveKey(const TJSONArray& a) {
    const int n = a.Size();
    for (const char16_t* name : {u"slug", u"id", u"symbol", u"code"}) {
        std::set<Key> seen;
        int missing = 0;
        bool unique = true;
        for (int i = 0; i < n; ++i) {
            const TJSONValue* k = keyValue(*a.Get(i), name);
            if (!k)
                ++missing;
            else if (!seen.insert({k->kind(), std::u16string(k->asString()->value())}).second)
                unique = false;
        }
        if (n > 0 && unique && missing <= n / 20)
            return name;
    }
    return {};
}

// The plain definition: both models side by side, children met through maps.
class Naive {
public:
    std::vector<std::string> lines;
    std::vector<TJSONRowMark> marks;

    void compare(const TJSONValue* earlier, const TJSONValue& later, const std::string& laterPath,
                 const std::string& earlierPath) {
        const std::size_t row = marks.size();
        marks.push_back(TJSONRowMark::None);
        if (!earlier) {
            marks[row] = TJSONRowMark::Added;
            lines.push_back("added " + laterPath + ": " + shown(later));
            within(later);
            return;
        }
        const TJSONObject* lo = later.asObject();
        const TJSONArray* la = later.asArray();
        if (lo && earlier->asObject()) {
            objects(*earlier->asObject(), *lo, laterPath, earlierPath);
        } else if (la && earlier->asArray()) {
            arrays(*earlier->asArray(), *la, laterPath, earlierPath);
        } else if ((lo || la || earlier->asObject() || earlier->asArray()) ||
                   !sameScalar(*earlier, later)) {
            marks[row] = TJSONRowMark::Changed;
            lines.push_back("changed " + laterPath + ": " + shown(*earlier) + " -> " +
                            shown(later));
            within(later);
        }
    }

private:
    void within(const TJSONValue& v) {
        const std::size_t rows = halvo::json::countJsonRows(v);
        marks.insert(marks.end(), rows - 1, TJSONRowMark::WithinAdded);
    }

    static std::string step(std::u16string_view name) { return "['" + utf8(name) + "']"; }
    static std::string step(int index) { return "[" + std::to_string(index) + "]"; }

    void objects(const TJSONObject& earlier, const TJSONObject& later, const std::string& lp,
                 const std::string& ep) {
        std::map<std::u16string, std::vector<int>> byName;
        for (int i = 0; i < earlier.Size(); ++i)
            byName[std::u16string(earlier.Get(i)->JsonString()->value())].push_back(i);
        std::vector<bool> used(static_cast<std::size_t>(earlier.Size()));
        std::map<std::u16string, std::size_t> seen;
        for (int i = 0; i < later.Size(); ++i) {
            const std::u16string name(later.Get(i)->JsonString()->value());
            const std::size_t k = seen[name]++;
            const auto& found = byName[name];
            const TJSONValue* e = nullptr;
            if (k < found.size()) {
                e = earlier.Get(found[k])->JsonValue();
                used[static_cast<std::size_t>(found[k])] = true;
            }
            compare(e, *later.Get(i)->JsonValue(), lp + step(name), ep + step(name));
        }
        for (int i = 0; i < earlier.Size(); ++i)
            if (!used[static_cast<std::size_t>(i)])
                lines.push_back("removed " + ep + step(earlier.Get(i)->JsonString()->value()) +
                                ": " + shown(*earlier.Get(i)->JsonValue()));
    }

    void arrays(const TJSONArray& earlier, const TJSONArray& later, const std::string& lp,
                const std::string& ep) {
        const std::u16string key = naiveKey(later);
        std::vector<bool> used(static_cast<std::size_t>(earlier.Size()));
        std::map<Key, int> byKey;
        std::vector<int> keyless;
        if (!key.empty()) {
            for (int i = 0; i < earlier.Size(); ++i) {
                const TJSONValue* k = keyValue(*earlier.Get(i), key);
                if (k)
                    byKey.insert({{k->kind(), std::u16string(k->asString()->value())}, i});
                else
                    keyless.push_back(i);
            }
        }
        std::size_t nextKeyless = 0;
        for (int i = 0; i < later.Size(); ++i) {
            int match = -1;
            if (key.empty()) {
                match = i < earlier.Size() ? i : -1;
            } else if (const TJSONValue* k = keyValue(*later.Get(i), key)) {
                const auto it = byKey.find({k->kind(), std::u16string(k->asString()->value())});
                match = it == byKey.end() ? -1 : it->second;
            } else if (nextKeyless < keyless.size()) {
                match = keyless[nextKeyless++];
            }
            if (match >= 0)
                used[static_cast<std::size_t>(match)] = true;
            compare(match >= 0 ? earlier.Get(match) : nullptr, *later.Get(i), lp + step(i),
                    ep + step(match));
        }
        for (int i = 0; i < earlier.Size(); ++i)
            if (!used[static_cast<std::size_t>(i)])
                lines.push_back("removed " + ep + step(i) + ": " + shown(*earlier.Get(i)));
    }
};

std::vector<std::string> engineLines(const halvo::json::TJSONChanges& changes,
                                     const TJSONValue& later) {
    std::vector<std::string> out;
    for (const auto& line : halvo::json::listChanges(changes, later)) {
        switch (line.kind) {
        case halvo::json::TJSONChangeLineKind::Changed:
            out.push_back("changed " + utf8(line.path) + ": " + utf8(line.earlier) + " -> " +
                          utf8(line.later));
            break;
        case halvo::json::TJSONChangeLineKind::Added:
            out.push_back("added " + utf8(line.path) + ": " + utf8(line.later));
            break;
        case halvo::json::TJSONChangeLineKind::Removed:
            out.push_back("removed " + utf8(line.path) + ": " + utf8(line.earlier));
            break;
        }
    }
    return out;
}

TEST(JsonCompareProperty, RandomPairsMatchThePlainDefinition) {
    halvo::json::TJSONParseOptions options;
    options.skipDocumentWhitespace = true;
    Generator gen(20261219);
    for (int round = 0; round < 3000; ++round) {
        const Node before = gen.value(0);
        const Node after = gen.mutate(before, 0);
        const std::string earlierText = gen.write(before, round % 2 == 0);
        const std::string laterText = gen.write(after, false);
        SCOPED_TRACE("round " + std::to_string(round) + "\nearlier " + earlierText + "\nlater   " +
                     laterText);
        const auto earlier = TJSONObject::ParseJSONValue(earlierText, options);
        const auto later = TJSONObject::ParseJSONValue(laterText, options);
        ASSERT_NE(earlier, nullptr);
        ASSERT_NE(later, nullptr);
        Naive naive;
        naive.compare(earlier.get(), *later, "$", "$");
        const halvo::json::TJSONChanges changes = halvo::json::compareReplies(earlierText, *later);
        ASSERT_EQ(changes.status(), halvo::json::TJSONCompareStatus::Compared);
        ASSERT_EQ(engineLines(changes, *later), naive.lines);
        ASSERT_EQ(naive.marks.size(), halvo::json::countJsonRows(*later));
        for (std::uint32_t row = 0; row < naive.marks.size(); ++row)
            ASSERT_EQ(changes.markOf(row), naive.marks[row]) << "row " << row;
        // Compared with its own text, a reply has not changed.
        ASSERT_TRUE(halvo::json::compareReplies(laterText, *later).empty());
    }
}

} // namespace

/*
 * Checks what can be copied from a node of a loaded JSON tree: the path that leads to it and the
 * text of its value. Each document is parsed, indexed and copied into a node store, and a test
 * then picks a node by its displayed text or its position. From the store and the node id come the
 * path, with a flag for repeated names, and the value, which is then written as text. Nodes added
 * by hand have neither.
 */
#include "halvo/json/json_value_text.h"
#include "json_node_path.h"

#include "halvo/text/utf.h"

#include "halvo/tree/json_tree_index.h"
#include "halvo/tree/tree_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

using halvo::json::jsonValueText;
using halvo::jsonview::jsonPathOfNode;
using halvo::jsonview::jsonValueOfNode;
using halvo::jsonview::TJsonNodePath;
using halvo::tree::copyTree;
using halvo::tree::TJsonTreeIndex;
using halvo::tree::TTreeNodeStore;

namespace {

// Failure messages are streamed as narrow text, so UTF-16 is converted first.
std::string utf8(std::u16string_view text) {
    return halvo::text::utf16ToUtf8(text);
}

// A loaded tree, copied into a node store as one that got a node by hand, and the id of the
// first node whose text is `text`.
struct Loaded {
    explicit Loaded(std::string_view json) : root(TJSONObject::ParseJSONValue(json)) {
        // EXPECT and not ASSERT, because the fatal form returns from the function and can't be
        // used in a constructor.
        EXPECT_NE(root, nullptr) << json;
        auto index = std::make_shared<TJsonTreeIndex>();
        index->build(root, {});
        copyTree(std::move(index), store);
    }
    // Scans in document order for an exact match of the whole row text, so a text that occurs
    // twice finds its first row. A miss records a failure and returns the root id, which stands
    // above the document's rows.
    std::uint32_t node(std::u16string_view text) const {
        for (std::size_t i = 0; i < store.Count(); ++i)
            if (store.textOf(store.idAtDepthFirst(i)) == text)
                return store.idAtDepthFirst(i);
        ADD_FAILURE() << "no node " << utf8(text);
        return TTreeNodeStore::kRootId;
    }
    std::shared_ptr<const TJSONValue> root;
    TTreeNodeStore store;
};

const char* const kTrickyNames =
    R"({"a b":1,"q\"x":2,"back\\slash":3,"\u0633\u0644\u0627\u0645":4,)"
    R"("1st":5,"":6,"dup":7,"dup":8,"nested":[[0,[1,{"k":true}]]],)"
    R"("ok_name":{"x-y":null},"tab\tname":9,"$":10,"it's":11,)"
    R"("_under9":12,"\u00e9t\u00e9":13})";

// The node column is the row as displayed, with names unescaped; a container row has two spaces
// before its brackets and its child count after them. In the path, a plain ASCII identifier gets a
// dot and other names get double quotes in brackets, with escapes. Both dup members get the path
// $.dup, and the flag is set for the second because that path leads to the first.
TEST(JsonNodeCopy, PathsForTrickyNames) {
    const Loaded tree(kTrickyNames);
    const struct {
        const char* name;
        std::u16string node;
        std::u16string path;
        bool repeated;
    } cases[] = {
        {"Root", u"{} (15)", u"$", false},
        {"Space", u"a b : 1", u"$[\"a b\"]", false},
        {"Quote", u"q\"x : 2", u"$[\"q\\\"x\"]", false},
        {"Backslash", u"back\\slash : 3", u"$[\"back\\\\slash\"]", false},
        {"Persian", u"\u0633\u0644\u0627\u0645 : 4", u"$[\"\u0633\u0644\u0627\u0645\"]", false},
        {"DigitFirst", u"1st : 5", u"$[\"1st\"]", false},
        {"EmptyName", u" : 6", u"$[\"\"]", false},
        {"FirstOfARepeatedName", u"dup : 7", u"$.dup", false},
        {"SecondOfARepeatedName", u"dup : 8", u"$.dup", true},
        {"NestedArrays", u"[1]  [] (2)", u"$.nested[0][1]", false},
        {"MemberInsideNestedArrays", u"k : true", u"$.nested[0][1][1].k", false},
        {"HyphenBelowAPlainName", u"x-y : null", u"$.ok_name[\"x-y\"]", false},
        {"ControlCharacter", u"tab\tname : 9", u"$[\"tab\\tname\"]", false},
        {"DollarSign", u"$ : 10", u"$[\"$\"]", false},
        {"Apostrophe", u"it's : 11", u"$[\"it's\"]", false},
        {"UnderscoreAndDigits", u"_under9 : 12", u"$._under9", false},
        {"NonAsciiLetters", u"\u00e9t\u00e9 : 13", u"$[\"\u00e9t\u00e9\"]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TJsonNodePath> path = jsonPathOfNode(tree.store, tree.node(c.node));
        // Reading an empty optional below would be undefined, so a missing path ends the test
        // here.
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(utf8(path->text), utf8(c.path));
        EXPECT_EQ(path->leadsToFirstOfRepeatedName, c.repeated);
    }
}

TEST(JsonNodeCopy, PathIndexesKeepEveryDigit) {
    // The first element is written here so that the loop can put a comma before each later one;
    // the array ends up with 100001 elements, the last at index 100000.
    std::string json = "[0";
    for (int i = 1; i <= 100000; ++i)
        json += ",0";
    json += "]";
    const Loaded tree(json);
    const std::uint32_t list = tree.store.idAtDepthFirst(0);
    const struct {
        std::uint32_t row;
        const char* path;
    } cases[] = {{0, "$[0]"}, {9, "$[9]"}, {10, "$[10]"}, {100000, "$[100000]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const std::optional<TJsonNodePath> path =
            jsonPathOfNode(tree.store, tree.store.childOf(list, c.row));
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(utf8(path->text), c.path);
    }
}

// The name y occurs once, but its parent is the second a. The path $.a.y therefore leads into the
// first a, which holds only x, so the flag has to carry down from an ancestor to the nodes below
// it.
TEST(JsonNodeCopy, RepeatedNameHigherUpMarksThePathsBelow) {
    const Loaded tree(R"({"a":{"x":1},"a":{"y":2}})");
    const std::optional<TJsonNodePath> path = jsonPathOfNode(tree.store, tree.node(u"y : 2"));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(utf8(path->text), "$.a.y");
    EXPECT_TRUE(path->leadsToFirstOfRepeatedName);
}

// The root id has no value either, since it is the parent of the top rows and not a row built from
// JSON.
TEST(JsonNodeCopy, NodesNotBuiltFromAValueHaveNeither) {
    TTreeNodeStore store;
    const std::uint32_t id = store.AddChild(TTreeNodeStore::kRootId, u"by hand");
    EXPECT_EQ(jsonValueOfNode(store, id), nullptr);
    EXPECT_FALSE(jsonPathOfNode(store, id).has_value());
    EXPECT_EQ(jsonValueOfNode(store, TTreeNodeStore::kRootId), nullptr);
}

// The value's text, and for containers that it parses back to the same value.
TEST(JsonNodeCopy, ValueTexts) {
    // A string is given bare, with its escapes resolved, while strings inside a container are
    // written as JSON again. There, control characters and a lone surrogate come out as escapes,
    // but a valid pair, a non-ASCII letter and a slash stay as they are. Numbers keep their
    // literal, so 1.50e3 and -0 aren't normalized, and repeated names are both written.
    const struct {
        const char* name;
        const char* json;
        std::u16string node;
        std::u16string text;
    } cases[] = {
        {"StringUnquoted", R"({"s":"a\"b\\c"})", u"s : \"a\"b\\c\"", u"a\"b\\c"},
        {"PersianString", R"({"t":"\u06F1\u06F4"})", u"t : \"\u06F1\u06F4\"", u"\u06F1\u06F4"},
        {"NumberLiteral", R"({"n":1.50e3})", u"n : 1.50e3", u"1.50e3"},
        {"NegativeZero", R"([-0])", u"[0] -0", u"-0"},
        {"True", R"([true])", u"[0] true", u"true"},
        {"False", R"([false])", u"[0] false", u"false"},
        {"Null", R"([null])", u"[0] null", u"null"},
        {"EmptyObject", R"({"o":{}})", u"o :  {} (0)", u"{}"},
        {"EmptyArray", R"({"o":[]})", u"o :  [] (0)", u"[]"},
        {"NestedContainer", R"({"a":[1,"x\"y\n",{"b":null,"c":[]}],"d":{}})", u"{} (2)",
         u"{\"a\":[1,\"x\\\"y\\n\",{\"b\":null,\"c\":[]}],\"d\":{}}"},
        {"ControlsAndLoneSurrogate", R"({"s":["\u0001\t\ud800\u00e9\ud83d\ude00/"]})",
         u"s :  [] (1)", u"[\"\\u0001\\t\\ud800\u00e9\U0001F600/\"]"},
        {"EscapedNames", R"({"k":{"q\"":1,"\\":2,"":3}})", u"k :  {} (3)",
         u"{\"q\\\"\":1,\"\\\\\":2,\"\":3}"},
        {"RepeatedNamesKept", R"([{"a":1,"a":2}])", u"[0]  {} (2)", u"{\"a\":1,\"a\":2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded tree(c.json);
        const TJSONValue* value = jsonValueOfNode(tree.store, tree.node(c.node));
        ASSERT_NE(value, nullptr);
        const std::u16string text = jsonValueText(*value);
        EXPECT_EQ(text, c.text) << utf8(text);
        // Scalars are left out because a bare string such as a"b\c isn't JSON and wouldn't parse
        // back.
        if (value->kind() == halvo::json::TJSONKind::Object ||
            value->kind() == halvo::json::TJSONKind::Array) {
            // The parser takes UTF-8, which has no form for a lone surrogate; it survives this
            // trip because it was written as an escape.
            const auto again = TJSONObject::ParseJSONValue(utf8(text));
            ASSERT_NE(again, nullptr) << utf8(text);
            EXPECT_EQ(again->ToString(), value->ToString());
            // Writing the reparsed value must give the same text, so the output is stable over a
            // second round.
            EXPECT_EQ(jsonValueText(*again), text);
        }
    }
}

// The input has no spaces, so the written text must equal it exactly, all 18000 brackets.
TEST(JsonNodeCopy, DeepValueIsWrittenWithoutRecursion) {
    std::string json;
    for (int i = 0; i < 9000; ++i)
        json += "[";
    for (int i = 0; i < 9000; ++i)
        json += "]";
    const Loaded tree(json);
    // Position 0 is the outermost array, so the write covers all 9000 levels.
    const TJSONValue* value = jsonValueOfNode(tree.store, tree.store.idAtDepthFirst(0));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(utf8(jsonValueText(*value)), json);
}

} // namespace

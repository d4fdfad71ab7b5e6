/*
 * Parses JSON text, builds an index over the values, copies that index into a node store and
 * compares the nodes read back with expected texts, levels, rows and sizes. The helper copyJson
 * does the indexing and copying; build adds the parsing before it and reads the result out in
 * depth-first order, so that tables of cases can compare plain lists. Texts are produced from the
 * JSON values when a node is read, so ownership matters: the store shares the index, which shares
 * the values. Other tests copy into stores that already hold nodes, copy very deep trees, or use a
 * hand-built store as the source.
 */
#include "halvo/tree/tree_copy.h"

#include "halvo/tree/json_tree_index.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using halvo::json::TJsonTreeSuffixes;
using halvo::tree::copyTree;
using halvo::tree::TJsonTreeIndex;
using halvo::tree::TTreeNodeStore;

namespace {

// The rows of the index over root, copied into store after what it holds.
void copyJson(std::shared_ptr<const TJSONValue> root, const TJsonTreeSuffixes& suffixes,
              TTreeNodeStore& store) {
    auto index = std::make_shared<TJsonTreeIndex>();
    // The root is moved into the index, so unless the caller kept a pointer of its own, the values
    // live on only through the index and then the store. StoreKeepsItsOwnerAlive depends on that.
    // A failed build is recorded but does not stop the helper: the copy is still made.
    EXPECT_TRUE(index->build(std::move(root), suffixes));
    copyTree(std::move(index), store);
}

struct Node {
    std::uint32_t level;
    std::u16string text;
    bool operator==(const Node&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints nodes with it when a comparison
// fails. Units from 0x80 up come out as a question mark, so two different Persian texts of one
// length print alike though they compare as unequal.
void PrintTo(const Node& n, std::ostream* os) {
    *os << n.level << ":";
    for (char16_t c : n.text)
        *os << (c < 0x80 ? static_cast<char>(c) : '?');
}

// Runs the whole path for one text: parse, index, copy, read back. If the parse gives null, the
// failure is recorded with the JSON and the empty store yields an empty list, so the caller's
// comparison fails too instead of crashing.
std::vector<Node> build(std::string_view json, bool counts, bool sizes) {
    const std::shared_ptr<const TJSONValue> v = TJSONObject::ParseJSONValue(json);
    EXPECT_NE(v, nullptr) << json;
    TTreeNodeStore store;
    if (v)
        copyJson(v, TJsonTreeSuffixes{counts, sizes}, store);
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < store.Count(); ++i) {
        const std::uint32_t id = store.idAtDepthFirst(i);
        // The text is copied into a string of its own because the store is local to this function
        // and gone when the list is returned.
        nodes.push_back({store.at(id).level, std::u16string(store.textOf(id))});
    }
    return nodes;
}

struct BuildCase {
    const char* name;
    const char* json;
    bool counts;
    bool sizes;
    std::vector<Node> nodes;
};

// The sizes expected for this text are estimates, not its length. A string counts 6 for each
// UTF-16 unit plus 2 for its quotes, other scalars count their characters, colons and commas count
// 1 and a pair of brackets 2. The inner object holds slug with 26 + 1 + 20 = 47, p and t with 8 +
// 1 + 8 = 17 each, two commas and its braces: 85. Its array is 87, and 120 as a member with the
// name's 32 and a colon. The root is 2 + 34 + 1 + 120 = 157.
const char* const kWorkedExample = R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})";

// A label comes before each value below the root: the name and a colon for a member, the index in
// brackets for an element. An object or array is set off by one more space than a scalar, as in "a
// :  {}" against "k : 1", and only these two kinds carry the count and size suffixes. Duplicate
// names stay separate nodes, and an empty name still gets its colon.
const BuildCase kCases[] = {
    {"WorkedExampleCounts",
     kWorkedExample,
     true,
     false,
     {{0, u"{} (2)"},
      {1, u"total : 2"},
      {1, u"items :  [] (1)"},
      {2, u"[0]  {} (3)"},
      {3, u"slug : \"usd\""},
      {3, u"p : \"1\""},
      {3, u"t : \"x\""}}},
    {"WorkedExampleCountsAndSizes",
     kWorkedExample,
     true,
     true,
     {{0, u"{} (2) (size: 157 bytes)"},
      {1, u"total : 2"},
      {1, u"items :  [] (1) (size: 120 bytes)"},
      {2, u"[0]  {} (3) (size: 85 bytes)"},
      {3, u"slug : \"usd\""},
      {3, u"p : \"1\""},
      {3, u"t : \"x\""}}},
    {"WorkedExampleBareBrackets",
     kWorkedExample,
     false,
     false,
     {{0, u"{}"},
      {1, u"total : 2"},
      {1, u"items :  []"},
      {2, u"[0]  {}"},
      {3, u"slug : \"usd\""},
      {3, u"p : \"1\""},
      {3, u"t : \"x\""}}},
    {"SizesWithoutCounts",
     R"({"a":[]})",
     false,
     true,
     {{0, u"{} (size: 13 bytes)"}, {1, u"a :  [] (size: 11 bytes)"}}},
    {"EmptyObject", "{}", true, false, {{0, u"{} (0)"}}},
    {"EmptyArray", "[]", true, false, {{0, u"[] (0)"}}},
    {"EmptyObjectBothSuffixes", "{}", true, true, {{0, u"{} (0) (size: 2 bytes)"}}},
    {"MemberHoldingEmptyObject", R"({"a":{}})", true, false, {{0, u"{} (1)"}, {1, u"a :  {} (0)"}}},
    {"NestedArrays",
     "[[1]]",
     true,
     true,
     {{0, u"[] (1) (size: 5 bytes)"}, {1, u"[0]  [] (1) (size: 3 bytes)"}, {2, u"[0] 1"}}},
    {"DuplicateNames",
     R"({"k":1,"k":2})",
     true,
     false,
     {{0, u"{} (2)"}, {1, u"k : 1"}, {1, u"k : 2"}}},
    {"EscapesShownDecoded",
     R"(["a\"b","c\nd"])",
     true,
     false,
     {{0, u"[] (2)"}, {1, u"[0] \"a\"b\""}, {1, u"[1] \"c\nd\""}}},
    {"NumberAsWritten",
     R"({"n":-0.50,"e":1E+03})",
     true,
     false,
     {{0, u"{} (2)"}, {1, u"n : -0.50"}, {1, u"e : 1E+03"}}},
    {"ElementKinds",
     R"([true,false,null,{},[]])",
     true,
     false,
     {{0, u"[] (5)"},
      {1, u"[0] true"},
      {1, u"[1] false"},
      {1, u"[2] null"},
      {1, u"[3]  {} (0)"},
      {1, u"[4]  [] (0)"}}},
    {"EmptyMemberName", R"({"":1})", true, false, {{0, u"{} (1)"}, {1, u" : 1"}}},
    {"TenElementsIndexInDecimal",
     "[0,0,0,0,0,0,0,0,0,0,0]",
     false,
     false,
     {{0, u"[]"},
      {1, u"[0] 0"},
      {1, u"[1] 0"},
      {1, u"[2] 0"},
      {1, u"[3] 0"},
      {1, u"[4] 0"},
      {1, u"[5] 0"},
      {1, u"[6] 0"},
      {1, u"[7] 0"},
      {1, u"[8] 0"},
      {1, u"[9] 0"},
      {1, u"[10] 0"}}},
    {"StringRoot", R"("a b")", true, true, {{0, u"\"a b\""}}},
    {"NumberRoot", "12.50", true, true, {{0, u"12.50"}}},
    {"TrueRoot", "true", true, true, {{0, u"true"}}},
    {"NullRoot", "null", true, true, {{0, u"null"}}},
};

TEST(TreeCopy, NodeTextsDepthFirst) {
    for (const BuildCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(c.json, c.counts, c.sizes), c.nodes);
    }
}

// A scalar shows the same text, and counts the same estimate, as the value's compact text form
// and as a tree node, at the root, as an element and as a member.
TEST(TreeCopy, ScalarFormsAgreeWithTheValueText) {
    // The form is the decoded text between plain quotes, and the estimate follows from its units:
    // the second case decodes to a, quote, b and backslash, so 6 * 4 + 2 = 26. A character outside
    // the basic plane is two units, so 14. Numbers keep their digits as written and count one for
    // each character, 31 for a minus and 30 digits. The case with a NUL gives its length, 5, since
    // the literal would otherwise end at the NUL.
    const struct {
        const char* name;
        std::string json;
        std::u16string form;
        std::int64_t estimate;
    } cases[] = {
        {"EmptyString", R"("")", u"\"\"", 2},
        {"QuoteAndBackslashNotEscapedAgain", R"("a\"b\\")", u"\"a\"b\\\"", 6 * 4 + 2},
        {"ControlCharacters", R"("\t\u0001")", u"\"\t\u0001\"", 6 * 2 + 2},
        {"NulInside", R"("a\u0000b")", std::u16string(u"\"a\0b\"", 5), 6 * 3 + 2},
        {"Persian", "\"\xD8\xB3\xD9\x84\"", u"\"\u0633\u0644\"", 6 * 2 + 2},
        {"AstralCharacterTwoUnits", R"("\uD83D\uDE00")", u"\"\U0001F600\"", 6 * 2 + 2},
        {"LoneSurrogate", R"("\uDC00")", u"\"\xDC00\"", 6 * 1 + 2},
        {"NegativeZero", "-0", u"-0", 2},
        {"IntegerBeyond64Bits", "-123456789012345678901234567890",
         u"-123456789012345678901234567890", 31},
        {"ExponentBeyondDouble", "1.50E+400", u"1.50E+400", 9},
        {"True", "true", u"true", 4},
        {"False", "false", u"false", 5},
        {"Null", "null", u"null", 4},
    };
    const auto sized = [](std::int64_t estimate) {
        std::u16string text = u" (size: ";
        for (const char c : std::to_string(estimate))
            text += static_cast<char16_t>(c);
        return text + u" bytes)";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = TJSONObject::ParseJSONValue(c.json);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->ToString(), c.form);
        EXPECT_EQ(root->EstimatedByteSize(), c.estimate);
        EXPECT_EQ(build(c.json, true, true), (std::vector<Node>{{0, c.form}}));

        const auto array = TJSONObject::ParseJSONValue("[" + c.json + "]");
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->ToString(), u"[" + c.form + u"]");
        EXPECT_EQ(array->EstimatedByteSize(), c.estimate + 2);
        EXPECT_EQ(
            build("[" + c.json + "]", true, true),
            (std::vector<Node>{{0, u"[] (1)" + sized(c.estimate + 2)}, {1, u"[0] " + c.form}}));

        // The name "k" counts 8 and its colon 1.
        const auto object = TJSONObject::ParseJSONValue("{\"k\":" + c.json + "}");
        ASSERT_NE(object, nullptr);
        const TJSONPair* member = object->asObject()->Get(0);
        EXPECT_EQ(member->ToString(), u"\"k\":" + c.form);
        EXPECT_EQ(member->EstimatedByteSize(), c.estimate + 9);
        // The member's 9 and the two braces: for true that is 4 + 9 + 2 = 15, which the object
        // node shows, while the member node shows no size because its value is a scalar.
        EXPECT_EQ(object->EstimatedByteSize(), c.estimate + 11);
        EXPECT_EQ(
            build("{\"k\":" + c.json + "}", true, true),
            (std::vector<Node>{{0, u"{} (1)" + sized(c.estimate + 11)}, {1, u"k : " + c.form}}));
    }
}

// Counts, sizes and indexes of six and seven digits, written out in full.
TEST(TreeCopy, LongListsShowEveryDigit) {
    // A string of 200000 units (estimate 1200002), then 99999 zeros: 100000 elements.
    std::string json = "[\"" + std::string(200000, 'a') + "\"";
    for (int i = 1; i < 100000; ++i)
        json += ",0";
    json += "]";
    const std::shared_ptr<const TJSONValue> v = TJSONObject::ParseJSONValue(json);
    ASSERT_NE(v, nullptr);
    TTreeNodeStore store;
    copyJson(v, {true, true}, store);
    ASSERT_EQ(store.Count(), 100001u);
    // No element has children, so element i stands at position i + 1 after the root. The nodes
    // chosen lie on both sides of the step from one digit to two, and at the last index.
    const struct {
        std::size_t node;
        std::u16string text;
    } cases[] = {
        {0, u"[] (100000) (size: 1400002 bytes)"},
        {2, u"[1] 0"},
        {10, u"[9] 0"},
        {11, u"[10] 0"},
        {100000, u"[99999] 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(store.textOf(store.idAtDepthFirst(c.node)), c.text);
    }
}

TEST(TreeCopy, PersianMemberAndValue) {
    const auto nodes =
        build("{\"\xD9\x86\xD8\xA7\xD9\x85\":\"\xD8\xB7\xD9\x84\xD8\xA7\"}", true, false);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].text, u"\u0646\u0627\u0645 : \"\u0637\u0644\u0627\"");
}

TEST(TreeCopy, ChildrenInTextOrderWithRows) {
    const std::shared_ptr<const TJSONValue> v = TJSONObject::ParseJSONValue(R"([{"a":[1,2]},3])");
    TTreeNodeStore store;
    copyJson(v, {}, store);
    const std::uint32_t top = store.childOf(TTreeNodeStore::kRootId, 0);
    ASSERT_EQ(store.at(top).childCount, 2u);
    const std::uint32_t first = store.childOf(top, 0);
    EXPECT_EQ(store.at(first).row, 0u);
    EXPECT_EQ(store.at(first).parent, top);
    EXPECT_EQ(store.textOf(store.childOf(store.childOf(first, 0), 1)), u"[1] 2");
    EXPECT_EQ(store.textOf(store.childOf(top, 1)), u"[1] 3");
    EXPECT_EQ(store.at(store.childOf(top, 1)).row, 1u);
}

TEST(TreeCopy, DeepTreeCopiesWithoutRecursion) {
    constexpr std::size_t kDepth = 100000;
    halvo::json::TJSONParseOptions unlimited;
    unlimited.maxDepth = SIZE_MAX;
    const std::shared_ptr<const TJSONValue> v =
        TJSONObject::ParseJSONValue(std::string(kDepth, '[') + std::string(kDepth, ']'), unlimited);
    ASSERT_NE(v, nullptr);
    TTreeNodeStore store;
    copyJson(v, {true, true}, store);
    ASSERT_EQ(store.Count(), kDepth);
    // Each array adds 2 for its own brackets to what it holds: 2 for the innermost, 2 * 100000 for
    // the root.
    EXPECT_EQ(store.textOf(store.idAtDepthFirst(0)), u"[] (1) (size: 200000 bytes)");
    const std::uint32_t last = store.idAtDepthFirst(kDepth - 1);
    EXPECT_EQ(store.at(last).level, kDepth - 1);
    EXPECT_EQ(store.textOf(last), u"[0]  [] (0) (size: 2 bytes)");
}

// Members and elements taking turns: each member node shows its name and the estimate of the
// whole member.
TEST(TreeCopy, DeepMembersAndElementsCopyWithoutRecursion) {
    constexpr std::size_t kPairs = 50000;
    std::string json;
    for (std::size_t i = 0; i < kPairs; ++i)
        json += "{\"a\":[";
    json += "true";
    for (std::size_t i = 0; i < kPairs; ++i)
        json += "]}";
    halvo::json::TJSONParseOptions unlimited;
    unlimited.maxDepth = SIZE_MAX;
    const std::shared_ptr<const TJSONValue> v = TJSONObject::ParseJSONValue(json, unlimited);
    ASSERT_NE(v, nullptr);
    TTreeNodeStore store;
    copyJson(v, {true, true}, store);
    // A pair makes two nodes, the object and its member a, since the array is shown on the
    // member's own node; the one more is the innermost true.
    ASSERT_EQ(store.Count(), 2 * kPairs + 1);
    // true is 4; each [x] adds 2, each member "a":x adds 9 and its object's braces 2.
    const struct {
        std::size_t node;
        std::u16string text;
    } cases[] = {
        {0, u"{} (1) (size: 650004 bytes)"},
        {1, u"a :  [] (1) (size: 650002 bytes)"},
        {2, u"[0]  {} (1) (size: 649991 bytes)"},
        {2 * kPairs - 1, u"a :  [] (1) (size: 15 bytes)"},
        {2 * kPairs, u"[0] true"},
    };
    // A pair adds 13, so the root has 50000 * 13 + 4 = 650004, and the next object, one pair
    // further in, 649991. Every node has at most one child, so position and level are the same
    // number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(store.textOf(store.idAtDepthFirst(c.node)), c.text);
        EXPECT_EQ(store.at(store.idAtDepthFirst(c.node)).level, c.node);
    }
}

TEST(TreeCopy, AppendsAfterExistingTopLevelNodes) {
    TTreeNodeStore store;
    store.AddChild(TTreeNodeStore::kRootId, u"before");
    const std::shared_ptr<const TJSONValue> v = TJSONObject::ParseJSONValue("[1]");
    copyJson(v, {}, store);
    ASSERT_EQ(store.at(TTreeNodeStore::kRootId).childCount, 2u);
    // The node added first stays at position 0, so the copied root is at 1. Suffixes made with
    // empty braces show counts but no sizes.
    EXPECT_EQ(store.textOf(store.idAtDepthFirst(1)), u"[] (1)");
    EXPECT_EQ(store.textOf(store.idAtDepthFirst(2)), u"[0] 1");
}

// Two copies into one store, of indexes with different suffixes, and a text node added between
// them: each node keeps the text its own copy gives alone.
TEST(TreeCopy, SecondCopyKeepsTheTextsOfTheFirst) {
    const char* const firstJson = R"({"a":[true],"b":{}})";
    const char* const secondJson = R"([{"c":null}])";
    std::vector<std::u16string> expected;
    // The expected texts come from separate copies into fresh stores. The list is then 4 nodes of
    // the first text, the one between and 3 of the second.
    for (const Node& n : build(firstJson, true, true))
        expected.push_back(n.text);
    expected.push_back(u"between");
    for (const Node& n : build(secondJson, false, false))
        expected.push_back(n.text);
    ASSERT_EQ(expected.size(), 8u);
    // Makes sure the two parts really differ in their suffixes, or a store that used one setting
    // for both copies would pass unseen.
    EXPECT_EQ(expected[1].substr(0, 12), u"a :  [] (1) ");
    EXPECT_EQ(expected[6], u"[0]  {}");

    TTreeNodeStore store;
    const std::shared_ptr<const TJSONValue> first = TJSONObject::ParseJSONValue(firstJson);
    const std::shared_ptr<const TJSONValue> second = TJSONObject::ParseJSONValue(secondJson);
    copyJson(first, {true, true}, store);
    store.AddChild(TTreeNodeStore::kRootId, u"between");
    copyJson(second, {false, false}, store);
    ASSERT_EQ(store.Count(), expected.size());
    for (std::size_t i = 0; i < store.Count(); ++i)
        EXPECT_EQ(store.textOf(store.idAtDepthFirst(i)), expected[i]) << i;
}

// Texts are made from the values when read: the store keeps the values it was given alive.
TEST(TreeCopy, StoreKeepsItsOwnerAlive) {
    TTreeNodeStore store;
    {
        std::shared_ptr<const TJSONValue> value =
            TJSONObject::ParseJSONValue(R"({"name":"\u0633\u0644","n":[1.50e3]})");
        ASSERT_NE(value, nullptr);
        // Moving the pointer away leaves no owner in this scope, so the texts read after it come
        // from values that the store alone keeps alive.
        copyJson(std::move(value), {}, store);
    }
    ASSERT_EQ(store.Count(), 4u);
    EXPECT_EQ(store.textOf(store.idAtDepthFirst(1)), u"name : \"\u0633\u0644\"");
    EXPECT_EQ(store.textOf(store.idAtDepthFirst(3)), u"[0] 1.50e3");
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
}

// A string of 4000 units, non-ASCII and an astral character among them, as JSON and as shown.
const std::string kLongJson = [] {
    std::string s = "\"";
    for (int i = 0; i < 1000; ++i)
        s += "a\xD8\xB3\\uD83D\\uDE00";
    return s + "\"";
}();

// Every row of a copied index as the index has it: ids, places, subtree ends, whole and cut
// texts, and the records that the copy commands read.
TEST(TreeCopy, EveryRowAsInTheIndex) {
    const std::string json = R"({"a":[1,{"b":[]},[[]],{"c":{"d":null}}],"dup":1,"dup":{"dup":[)" +
                             kLongJson + R"(,{},[]]},"e":{},"long":)" + kLongJson +
                             R"(,"":[[[[{"deep":[true,false,null]}]]]],"f":-0.50})";
    const std::shared_ptr<const TJSONValue> root = TJSONObject::ParseJSONValue(json);
    ASSERT_NE(root, nullptr);
    const TJsonTreeSuffixes suffixes[] = {
        {false, false}, {true, false}, {false, true}, {true, true}};
    for (const TJsonTreeSuffixes& s : suffixes) {
        SCOPED_TRACE(testing::Message()
                     << "counts " << s.childrenCounts << " sizes " << s.byteSizes);
        auto index = std::make_shared<TJsonTreeIndex>();
        ASSERT_TRUE(index->build(root, s));
        const TJsonTreeIndex& from = *index;
        TTreeNodeStore copy;
        copyTree(index, copy);
        ASSERT_EQ(from.Count(), 28u);
        ASSERT_EQ(copy.Count(), from.Count());
        ASSERT_EQ(copy.childCountOf(TTreeNodeStore::kRootId), 1u);
        ASSERT_EQ(copy.childOf(TTreeNodeStore::kRootId, 0),
                  from.childOf(TTreeNodeStore::kRootId, 0));
        for (std::size_t pos = 0; pos < from.Count(); ++pos) {
            SCOPED_TRACE(pos);
            const std::uint32_t id = from.idAtDepthFirst(pos);
            ASSERT_EQ(copy.idAtDepthFirst(pos), id);
            ASSERT_EQ(copy.depthFirstIndexOf(id), pos);
            ASSERT_EQ(copy.parentOf(id), from.parentOf(id));
            ASSERT_EQ(copy.rowOf(id), from.rowOf(id));
            ASSERT_EQ(copy.levelOf(id), from.levelOf(id));
            ASSERT_EQ(copy.childCountOf(id), from.childCountOf(id));
            ASSERT_EQ(copy.depthFirstEnd(pos), from.depthFirstEnd(pos));
            for (std::uint32_t row = 0; row < from.childCountOf(id); ++row)
                ASSERT_EQ(copy.childOf(id, row), from.childOf(id, row)) << "child " << row;
            const std::u16string whole = from.textOf(id);
            ASSERT_EQ(copy.textOf(id), whole);
            // From nothing through a cut in the middle to one more than the whole text. Both
            // strings start with x, so a side that replaced the text instead of appending would
            // differ.
            for (const std::size_t bound : {std::size_t{0}, std::size_t{1}, whole.size() / 2,
                                            whole.size(), whole.size() + 1}) {
                std::u16string a = u"x";
                std::u16string b = u"x";
                from.appendTextOf(id, a, bound);
                copy.appendTextOf(id, b, bound);
                ASSERT_EQ(b, a) << "bound " << bound;
            }
            const void* sourceFrom = nullptr;
            const void* sourceCopy = nullptr;
            // The two tags start out different, so a call that returned true without setting its
            // tag could not pass as equal.
            unsigned tagFrom = 9;
            unsigned tagCopy = 8;
            ASSERT_TRUE(from.textSourceOf(id, sourceFrom, tagFrom));
            ASSERT_TRUE(copy.textSourceOf(id, sourceCopy, tagCopy));
            // The copy hands out the very record the index does, by address, not a duplicate of
            // it.
            ASSERT_EQ(sourceCopy, sourceFrom);
            ASSERT_EQ(tagCopy, tagFrom);
        }
        // The long string as a member: 4000 units between quotes.
        const std::uint32_t member = from.childOf(1, 4);
        // Child 4 of the JSON root, whose id is 1, is long: a, dup, dup and e come before it. Its
        // label "long : " is 7 units, and the two quotes add 2 to the 4000.
        ASSERT_EQ(copy.textOf(member).size(), 7u + 4002u);
        EXPECT_EQ(copy.textOf(member).substr(0, 12), u"long : \"a\u0633\U0001F600");
    }
}

// A node store copied as any source: its own ids are not in depth-first order (a child added
// to an earlier node), the copy's are; texts of hand-made nodes are copied, and a copy of a copy
// still asks the first source for the texts it was made from.
TEST(TreeCopy, CopiesANodeStoreInDepthFirstOrder) {
    auto hand = std::make_shared<TTreeNodeStore>();
    const std::uint32_t a = hand->AddChild(TTreeNodeStore::kRootId, u"a");
    const std::uint32_t b = hand->AddChild(TTreeNodeStore::kRootId, u"b");
    hand->AddChild(b, u"b0");
    hand->AddChild(a, u"a0 \u0633");
    copyJson(TJSONObject::ParseJSONValue(R"({"k":[2]})"), {true, false}, *hand);
    ASSERT_EQ(hand->Count(), 7u);
    ASSERT_NE(hand->idAtDepthFirst(1), 2u); // a0 was added last of the four

    TTreeNodeStore copy;
    copyTree(hand, copy);
    const struct {
        std::uint32_t level;
        std::uint32_t row;
        std::u16string text;
        bool fromRecord;
    } rows[] = {
        {0, 0, u"a", false},    {1, 0, u"a0 \u0633", false}, {0, 1, u"b", false},
        {1, 0, u"b0", false},   {0, 2, u"{} (1)", true},     {1, 0, u"k :  [] (1)", true},
        {2, 0, u"[0] 2", true},
    };
    ASSERT_EQ(copy.Count(), std::size(rows));
    for (std::size_t pos = 0; pos < copy.Count(); ++pos) {
        SCOPED_TRACE(pos);
        const std::uint32_t id = copy.idAtDepthFirst(pos);
        // Ids start at 1 in an empty store, as the store's own root is not among the positions:
        // position 0 has id 1.
        EXPECT_EQ(id, pos + 1);
        EXPECT_EQ(copy.levelOf(id), rows[pos].level);
        EXPECT_EQ(copy.rowOf(id), rows[pos].row);
        EXPECT_EQ(copy.textOf(id), rows[pos].text);
        const void* record = nullptr;
        unsigned tag = 0;
        EXPECT_EQ(copy.textSourceOf(id, record, tag), rows[pos].fromRecord);
    }
    hand.reset(); // the copy keeps what its texts are made from
    // Id 7 is the last row, at position 6. Its text is still made from the JSON values indexed for
    // the first store, though the test's own pointer to that store is gone.
    EXPECT_EQ(copy.textOf(7), u"[0] 2");
}

} // namespace

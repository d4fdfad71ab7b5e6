#include "halvo/tree/json_tree_index.h"

#include "halvo/tree/tree_copy.h"
#include "halvo/tree/tree_node_store.h"
#include "halvo/tree/tree_rows.h"
#include "json_node_path.h"
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using halvo::json::TJsonTreeSuffixes;
using halvo::jsonview::jsonPathOfNode;
using halvo::jsonview::jsonValueOfNode;
using halvo::tree::copyTree;
using halvo::tree::TJsonTreeIndex;
using halvo::tree::TTreeNodeStore;
using halvo::tree::TTreeRows;
using halvo::tree::TTreeSource;

namespace {

using halvo::test::parse;

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The rows of the index over root copied into store, as a loaded tree that gets a node by hand.
void copyIndexOf(const std::shared_ptr<const TJSONValue>& root, const TJsonTreeSuffixes& suffixes,
                 TTreeNodeStore& store) {
    auto index = std::make_shared<TJsonTreeIndex>();
    index->build(root, suffixes);
    copyTree(std::move(index), store);
}

// Everything a view reads of a row, from the index and from its copy into the node store (what a
// loaded tree becomes when it gets a node by hand): they must agree row for row. Node ids of both
// are depth-first positions plus 1 (the copy is made in order), so ids are compared too.
void expectSameRows(const std::shared_ptr<const TJSONValue>& root,
                    const TJsonTreeSuffixes& suffixes, bool copies) {
    TTreeNodeStore store;
    copyIndexOf(root, suffixes, store);
    TJsonTreeIndex index;
    index.build(root, suffixes);
    const TTreeSource& a = store;
    const TTreeSource& b = index;
    ASSERT_EQ(b.Count(), a.Count());
    ASSERT_EQ(b.childCountOf(TTreeSource::kRootId), a.childCountOf(TTreeSource::kRootId));
    ASSERT_EQ(b.childOf(TTreeSource::kRootId, 0), a.childOf(TTreeSource::kRootId, 0));
    for (std::size_t pos = 0; pos < a.Count(); ++pos) {
        SCOPED_TRACE(pos);
        const std::uint32_t id = a.idAtDepthFirst(pos);
        ASSERT_EQ(b.idAtDepthFirst(pos), id);
        ASSERT_EQ(b.depthFirstIndexOf(id), pos);
        ASSERT_EQ(b.textOf(id), a.textOf(id));
        ASSERT_EQ(b.parentOf(id), a.parentOf(id));
        ASSERT_EQ(b.rowOf(id), a.rowOf(id));
        ASSERT_EQ(b.levelOf(id), a.levelOf(id));
        ASSERT_EQ(b.childCountOf(id), a.childCountOf(id));
        ASSERT_EQ(b.depthFirstEnd(pos), a.depthFirstEnd(pos));
        for (std::uint32_t row = 0; row < a.childCountOf(id); ++row)
            ASSERT_EQ(b.childOf(id, row), a.childOf(id, row)) << "child " << row;
        if (!copies)
            continue;
        ASSERT_EQ(jsonValueOfNode(b, id), jsonValueOfNode(a, id));
        const auto pathA = jsonPathOfNode(a, id);
        const auto pathB = jsonPathOfNode(b, id);
        ASSERT_EQ(pathB.has_value(), pathA.has_value());
        if (pathA) {
            ASSERT_EQ(pathB->text, pathA->text);
            ASSERT_EQ(pathB->leadsToFirstOfRepeatedName, pathA->leadsToFirstOfRepeatedName);
        }
    }
}

struct RowsCase {
    const char* name;
    std::string json;
};

TEST(JsonTreeIndex, RowsAgreeWithTheNodeStore) {
    const RowsCase cases[] = {
        {"EmptyObject", "{}"},
        {"EmptyArray", "[]"},
        {"ScalarRoot", "1.50e3"},
        {"StringRoot", R"("x")"},
        {"Nested", R"({"a":[1,{"b":[]},[[]],{"c":{"d":null}}],"e":{},"f":[true,false]})"},
        {"ContainersBeforeScalars", R"([[1,2],{"k":[3]},4,5,[6],7])"},
        {"DuplicateNames", R"({"a":1,"a":{"a":2,"b":[{"a":3},{"a":4}]},"a":[]})"},
        {"ByteOrderMarksInStrings", "{\"\xEF\xBB\xBF"
                                    "k\":\"\xEF\xBB\xBF"
                                    "v\",\"x\":[\"\\ufeff\",\"\\ufeffa\\ufeff\"],"
                                    "\"\\ufeff\":{\"\\ufeff\\ufeff\":1}}"},
        {"NumbersAsSent", R"([1.50e3,-0,0.000,1E+2,123456789012345678901234567890])"},
        {"WideArrayOfRecords",
         [] {
             std::string s = "[";
             for (int i = 0; i < 300; ++i)
                 s += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                      R"(,"t":[1,[2]],"o":{}})";
             return s + "]";
         }()},
    };
    const TJsonTreeSuffixes suffixes[] = {{true, false}, {false, false}, {true, true}};
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const TJSONValue> root = parse(c.json);
        ASSERT_NE(root, nullptr);
        for (const TJsonTreeSuffixes& s : suffixes) {
            SCOPED_TRACE(testing::Message()
                         << "counts " << s.childrenCounts << " sizes " << s.byteSizes);
            expectSameRows(root, s, true);
        }
    }
}

// The deepest text the document parses: built, walked up and searched without recursion.
TEST(JsonTreeIndex, TenThousandLevels) {
    const std::shared_ptr<const TJSONValue> root = parse(nested(10000));
    ASSERT_NE(root, nullptr);
    expectSameRows(root, {true, true}, false);
    TJsonTreeIndex index;
    index.build(root, {});
    ASSERT_EQ(index.Count(), 10000u);
    EXPECT_EQ(index.levelOf(10000), 9999u);
    EXPECT_EQ(index.depthFirstEnd(0), 10000u);
    const auto path = jsonPathOfNode(index, 10000);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->text.size(), 1u + 3u * 9999u); // "$" then "[0]" a level
}

std::string repeatedJoined(const std::string& item, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out.append(i > 0 ? "," : "").append(item);
    return out;
}

// Shapes where finding a child from its parent could cost time per sibling or per level: every
// child of every row is found and checked once. At these sizes a search that walked the
// siblings before a child, or the levels below them, would run for minutes.
TEST(JsonTreeIndex, EveryChildOfManySmallOrDeepSiblingsIsFoundDirectly) {
    struct Shape {
        const char* name;
        std::string json;
    };
    const auto wrapped = [](const char* open, const std::string& inside, const char* close) {
        return std::string(open).append(inside).append(close);
    };
    const Shape shapes[] = {
        {"ManyTinyArrays", wrapped("[", repeatedJoined("[1]", 100'000), "]")},
        {"ManyEmptyArrays", wrapped("[", repeatedJoined("[]", 100'000), "]")},
        {"ManyTinyObjectsUnderOneName",
         wrapped("{", repeatedJoined(R"("k":{"a":[1,2]})", 50'000), "}")},
        {"WideOfDeep", wrapped("[", repeatedJoined(nested(2'000), 100), "]")},
        {"DeepThenWide", wrapped(std::string(2'000, '[').c_str(), repeatedJoined("[0]", 30'000),
                                 std::string(2'000, ']').c_str())},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TJsonTreeIndex index;
        index.build(parse(shape.json), {});
        ASSERT_GT(index.Count(), 0u);
        std::size_t wrong = 0;
        std::size_t children = 0;
        for (std::uint32_t id = 1; id <= index.Count(); ++id) {
            const std::uint32_t count = index.childCountOf(id);
            for (std::uint32_t row = 0; row < count; ++row) {
                const std::uint32_t child = index.childOf(id, row);
                ++children;
                if (index.parentOf(child) != id || index.rowOf(child) != row)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(children, index.Count() - 1); // every row but the root value is a child
        EXPECT_EQ(index.depthFirstEnd(0), index.Count());
    }
}

// Texts are asserted by their code points: a leading U+FEFF of a name or a value is kept.
TEST(JsonTreeIndex, TextsKeepByteOrderMarks) {
    const std::shared_ptr<const TJSONValue> root = parse("{\"\xEF\xBB\xBF"
                                                         "k\":\"\\ufeffv\",\"a\":[\"\\ufeff\"]}");
    ASSERT_NE(root, nullptr);
    TJsonTreeIndex index;
    index.build(root, {true, false});
    ASSERT_EQ(index.Count(), 4u);
    const std::u16string root0 = index.textOf(1);
    EXPECT_EQ(root0, (std::u16string{0x7B, 0x7D, 0x20, 0x28, 0x32, 0x29})); // "{} (2)"
    const std::u16string member = index.textOf(2);
    const std::u16string expectedMember{0xFEFF, 0x6B, 0x20, 0x3A, 0x20, 0x22, 0xFEFF, 0x76, 0x22};
    EXPECT_EQ(member.size(), 9u);
    EXPECT_EQ(member, expectedMember); // <BOM>k : "<BOM>v"
    const std::u16string element = index.textOf(4);
    EXPECT_EQ(element, (std::u16string{0x5B, 0x30, 0x5D, 0x20, 0x22, 0xFEFF, 0x22})); // [0] "<BOM>"
}

// The index keeps the model it points into, as the store kept its owner.
TEST(JsonTreeIndex, KeepsTheModelAlive) {
    TJsonTreeIndex index;
    std::weak_ptr<const TJSONValue> watched;
    {
        const std::shared_ptr<const TJSONValue> root = parse(R"({"n":[1.50e3]})");
        watched = root;
        index.build(root, {});
    }
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(index.textOf(3), (std::u16string{0x5B, 0x30, 0x5D, 0x20, 0x31, 0x2E, 0x35, 0x30, 0x65,
                                               0x33})); // [0] 1.50e3
    index.build(nullptr, {});
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_EQ(index.childCountOf(TTreeSource::kRootId), 0u);
}

// The index keeps 12 bytes a row (a record pointer and a parent id) and little more; subtree ends
// (4 bytes a row) come only when asked for. A small tree keeps little.
TEST(JsonTreeIndex, KeepsTwelveBytesARowUntilSubtreeEndsAreAskedFor) {
    TJsonTreeIndex small;
    small.build(parse(R"([{"a":[1,2,3]},[4,5],6])"), {});
    ASSERT_EQ(small.Count(), 10u);
    EXPECT_LE(small.memoryBytes(), 1024u);

    std::string json = "[";
    for (int i = 0; i < 100000; ++i)
        json += i ? ",[1,2]" : "[1,2]";
    json += "]";
    TJsonTreeIndex index;
    index.build(parse(json), {});
    ASSERT_EQ(index.Count(), 300001u);
    const auto perRow = [&] {
        return static_cast<double>(index.memoryBytes()) / static_cast<double>(index.Count());
    };
    EXPECT_LE(perRow(), 12.5);
    EXPECT_EQ(index.depthFirstEnd(1), 4u);
    EXPECT_LE(perRow(), 16.5);
}

// Collapsing and expanding in the middle of a large tree gives the same rows over the index as
// over the node store, and the same as working them out from each row's ancestors.
TEST(JsonTreeIndex, ExpandAndCollapseInTheMiddleOfALargeTree) {
    std::string json = R"({"total":4000,"items":[)";
    for (int i = 0; i < 4000; ++i)
        json += (i ? "," : "") + std::string(R"({"slug":"s)") + std::to_string(i) + R"(","p":[)" +
                std::to_string(i) + R"(,{"q":[1,2]}],"t":{}})";
    json += "]}";
    const std::shared_ptr<const TJSONValue> root = parse(json);
    ASSERT_NE(root, nullptr);
    TTreeNodeStore store;
    copyIndexOf(root, {}, store);
    TJsonTreeIndex index;
    index.build(root, {});
    ASSERT_EQ(index.Count(), store.Count());
    TTreeRows byStore(store);
    TTreeRows byIndex(index);
    byStore.expandAll();
    byIndex.expandAll();

    const auto naiveRowCount = [&] {
        std::size_t shown = 0;
        for (std::size_t pos = 0; pos < index.Count(); ++pos) {
            bool visible = true;
            for (std::uint32_t p = index.parentOf(index.idAtDepthFirst(pos));
                 visible && p != TTreeSource::kRootId; p = index.parentOf(p))
                visible = byIndex.isExpanded(index.depthFirstIndexOf(p));
            shown += visible ? 1 : 0;
        }
        return shown;
    };
    const auto expectSame = [&] {
        ASSERT_EQ(byIndex.RowCount(), byStore.RowCount());
        for (std::size_t row = 0; row < byIndex.RowCount(); row += 7)
            ASSERT_EQ(byIndex.positionOfRow(row), byStore.positionOfRow(row)) << row;
        for (std::size_t pos = 0; pos < index.Count(); pos += 5)
            ASSERT_EQ(byIndex.rowOfPosition(pos), byStore.rowOfPosition(pos)) << pos;
    };

    // The middle record, its list and the list's last child: collapse inner, then outer.
    const std::uint32_t items = index.childOf(1, 1);
    const std::uint32_t middle = index.childOf(items, 2000);
    const std::uint32_t list = index.childOf(middle, 1);
    ASSERT_EQ(index.textOf(middle), store.textOf(middle));
    for (const std::uint32_t id : {index.childOf(list, 1), list, middle}) {
        const std::size_t pos = index.depthFirstIndexOf(id);
        byStore.setExpanded(pos, false);
        byIndex.setExpanded(pos, false);
        expectSame();
    }
    EXPECT_EQ(byIndex.RowCount(), index.Count() - 8);
    EXPECT_EQ(byIndex.RowCount(), naiveRowCount());

    std::mt19937 rng(7);
    for (int step = 0; step < 60; ++step) {
        const std::size_t pos = rng() % index.Count();
        const bool expanded = rng() % 2 == 0;
        if (step % 10 == 9) {
            byStore.expandSubtree(pos);
            byIndex.expandSubtree(pos);
        } else {
            byStore.setExpanded(pos, expanded);
            byIndex.setExpanded(pos, expanded);
        }
        expectSame();
    }
    EXPECT_EQ(byIndex.RowCount(), naiveRowCount());
    byStore.collapseAll();
    byIndex.collapseAll();
    expectSame();
    EXPECT_EQ(byIndex.RowCount(), 3u); // the root and its two members
    byIndex.setExpanded(index.depthFirstIndexOf(items), true);
    EXPECT_EQ(byIndex.RowCount(), 4003u);
    byIndex.setExpanded(index.depthFirstIndexOf(middle), true);
    EXPECT_EQ(byIndex.RowCount(), 4006u);
    EXPECT_EQ(byIndex.RowCount(), naiveRowCount());
}

// A bounded read of a row gives the start of its whole text, whatever part of the row the bound
// falls in (name, separator, value, brackets, suffixes), from either source.
TEST(JsonTreeIndex, BoundedTextIsTheStartOfTheWholeText) {
    const std::shared_ptr<const TJSONValue> root =
        parse(R"({"name":"value","n":-0.50,"list":[true,null,{"k":[]}],"e":{}})");
    TTreeNodeStore store;
    const TJsonTreeSuffixes suffixes{true, true};
    copyIndexOf(root, suffixes, store);
    TJsonTreeIndex index;
    index.build(root, suffixes);
    const TTreeSource* sources[] = {&store, &index};
    for (const TTreeSource* source : sources) {
        for (std::size_t pos = 0; pos < source->Count(); ++pos) {
            const std::uint32_t id = source->idAtDepthFirst(pos);
            const std::u16string whole = source->textOf(id);
            for (std::size_t bound = 0; bound <= whole.size() + 1; ++bound) {
                SCOPED_TRACE(testing::Message() << "row " << pos << ", bound " << bound);
                std::u16string start = u"x";
                source->appendTextOf(id, start, bound);
                ASSERT_EQ(start, u"x" + whole.substr(0, bound));
            }
        }
    }
}

} // namespace

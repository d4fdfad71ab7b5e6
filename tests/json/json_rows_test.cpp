#include "halvo/json/json_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halvo::json::TJsonNodeLabel;
using halvo::json::TJsonRow;

struct Seen {
    TJsonNodeLabel label;
    std::uint32_t index;
    std::uint32_t parent;
    bool container;
    std::int64_t estimate; // containers only, once closed
};

// Keeps every row as it comes, its id being its place in the list plus 1.
struct Recorder final : halvo::json::TJsonRowSink {
    std::uint32_t row(const TJsonRow& row, std::uint32_t parent) override {
        EXPECT_TRUE(row.known);
        // A member's text is made from its pair, any other row's from its value.
        if (row.label == TJsonNodeLabel::Member)
            EXPECT_EQ(static_cast<const TJSONPair*>(row.textSource)->JsonValue(), row.value);
        else
            EXPECT_EQ(row.textSource, row.value);
        seen.push_back({row.label, row.index, parent, row.container, -1});
        return static_cast<std::uint32_t>(seen.size());
    }
    void closed(std::uint32_t id, std::int64_t estimate) override {
        seen[id - 1].estimate = estimate;
        closedIds.push_back(id);
    }
    std::vector<Seen> seen;
    std::vector<std::uint32_t> closedIds;
};

TEST(JsonRows, OneRowPerValueInTextOrderWithItsPlaceAndParent) {
    const auto root = TJSONObject::ParseJSONValue(R"({"a":[1,{"b":null}],"c":"x"})");
    ASSERT_NE(root, nullptr);
    Recorder rec;
    ASSERT_TRUE(halvo::json::walkJsonRows(*root, rec, true));
    // Estimates: a string 6 a unit and its quotes, null 4, a number its literal; a container 1
    // and each child's estimate plus 1 (2 when empty); a member its name and colon as well.
    const Seen expected[] = {
        {TJsonNodeLabel::Root, 0, 0, true, 48},     // 1 + (28 + 1) + (17 + 1)
        {TJsonNodeLabel::Member, 0, 1, true, 28},   // "a": 19 + 8 + 1
        {TJsonNodeLabel::Element, 0, 2, false, -1}, // 1
        {TJsonNodeLabel::Element, 1, 2, true, 15},  // {"b":null}: 1 + (4 + 8 + 1 + 1)
        {TJsonNodeLabel::Member, 0, 4, false, -1},  // "b": null
        {TJsonNodeLabel::Member, 1, 1, false, -1},  // "c": "x", 8 + 8 + 1
    };
    ASSERT_EQ(rec.seen.size(), std::size(expected));
    EXPECT_EQ(halvo::json::countJsonRows(*root), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec.seen[i].label, expected[i].label);
        EXPECT_EQ(rec.seen[i].index, expected[i].index);
        EXPECT_EQ(rec.seen[i].parent, expected[i].parent);
        EXPECT_EQ(rec.seen[i].container, expected[i].container);
        EXPECT_EQ(rec.seen[i].estimate, expected[i].estimate);
    }
    // Innermost first, each after its children.
    EXPECT_EQ(rec.closedIds, (std::vector<std::uint32_t>{4, 2, 1}));
    // The estimates are the model's own: the root value's, and for a member the whole pair's.
    EXPECT_EQ(rec.seen[0].estimate, root->EstimatedByteSize());
    const TJSONObject* object = root->asObject();
    EXPECT_EQ(rec.seen[1].estimate, object->Get(0)->EstimatedByteSize());
    EXPECT_EQ(rec.seen[3].estimate,
              object->Get(0)->JsonValue()->asArray()->Get(1)->EstimatedByteSize());
}

TEST(JsonRows, EstimatesAreZeroUnlessAskedFor) {
    const auto root = TJSONObject::ParseJSONValue(R"([[],{}])");
    ASSERT_NE(root, nullptr);
    Recorder rec;
    ASSERT_TRUE(halvo::json::walkJsonRows(*root, rec, false));
    ASSERT_EQ(rec.seen.size(), 3u);
    for (const Seen& s : rec.seen)
        EXPECT_EQ(s.estimate, 0);
}

TEST(JsonRows, NeighboursReadBackFromTheModel) {
    const auto root = TJSONObject::ParseJSONValue(R"({"k":[true,"s",[]],"m":{}})");
    ASSERT_NE(root, nullptr);
    const TJSONObject* object = root->asObject();
    const TJSONValue* list = object->Get(0)->JsonValue();
    EXPECT_TRUE(halvo::json::isContainerValue(*root));
    EXPECT_EQ(halvo::json::childCountOf(*root), 2u);
    EXPECT_EQ(halvo::json::childCountOf(*list), 3u);
    EXPECT_EQ(halvo::json::childCountOf(*list->asArray()->Get(1)), 0u);
    for (std::uint32_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const TJSONValue* child = halvo::json::childValueOf(*list, row);
        EXPECT_EQ(child, list->asArray()->Get(static_cast<int>(row)));
        EXPECT_EQ(halvo::json::rowOfChild(*list, *child), row);
        EXPECT_TRUE(halvo::json::isKnownValue(*child));
    }
    const TJSONValue* second = halvo::json::childValueOf(*root, 1);
    EXPECT_EQ(second, object->Get(1)->JsonValue());
    EXPECT_EQ(halvo::json::rowOfChild(*root, *second), 1u);
    EXPECT_EQ(halvo::json::memberOfValue(*second), object->Get(1));
}

} // namespace

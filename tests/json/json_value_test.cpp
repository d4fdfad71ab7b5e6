/*
 * Parses JSON texts into value trees and checks what the tree answers: kind, text form, size
 * estimate, members, elements and the views by kind. The text form and the estimate follow
 * different rules: the text form leaves string contents unescaped, while the estimate counts six
 * for each UTF-16 unit of a string. The last two tests build trees hundreds of thousands of levels
 * deep, where one call frame per level could exhaust the stack.
 */
#include "halvo/json/json_value.h"
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using halvo::json::TJSONKind;

namespace {

using halvo::test::parse;

struct TextCase {
    const char* name;
    const char* json;
    std::u16string text;
    std::int32_t estimate;
    TJSONKind kind;
};

// A string is estimated at 6 per UTF-16 unit plus 2 for its quotes, so "abc" gives 3 * 6 + 2 = 20,
// and a character outside the BMP counts as two units, giving 14. Numbers and the words true,
// false and null count their own length. A container adds its two brackets and a comma between
// children, which is why each term of the mixed array's sum is a child plus 1, after 1 for the
// opening bracket.
const TextCase kTextCases[] = {
    {"PlainString", R"("abc")", u"\"abc\"", 20, TJSONKind::String},
    {"EmptyString", R"("")", u"\"\"", 2, TJSONKind::String},
    {"EscapesNotEscapedAgain", R"("a\"b\nc\\")", u"\"a\"b\nc\\\"", 6 * 6 + 2, TJSONKind::String},
    {"AstralCharacterCountsTwoUnits", "\"\xF0\x9F\x98\x80\"", u"\"\U0001F600\"", 14,
     TJSONKind::String},
    {"NumberKeepsLiteral", "-0.50", u"-0.50", 5, TJSONKind::Number},
    {"NumberWithExponent", "1.25E+10", u"1.25E+10", 8, TJSONKind::Number},
    {"True", "true", u"true", 4, TJSONKind::True},
    {"False", "false", u"false", 5, TJSONKind::False},
    {"Null", "null", u"null", 4, TJSONKind::Null},
    {"EmptyObject", "{}", u"{}", 2, TJSONKind::Object},
    {"EmptyArray", "[]", u"[]", 2, TJSONKind::Array},
    {"NestedArray", "[[1]]", u"[[1]]", 5, TJSONKind::Array},
    {"MemberHoldingEmptyObject", R"({"a":{}})", u"{\"a\":{}}", 13, TJSONKind::Object},
    {"WorkedExample", R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})",
     u"{\"total\":2,\"items\":[{\"slug\":\"usd\",\"p\":\"1\",\"t\":\"x\"}]}", 157,
     TJSONKind::Object},
    {"MixedArray", R"([true,false,null,"",0,{},[]])", u"[true,false,null,\"\",0,{},[]]",
     1 + 5 + 6 + 5 + 3 + 2 + 3 + 3, TJSONKind::Array},
};

TEST(JsonValue, TextFormEstimateAndKindPerCase) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        const auto v = parse(c.json);
        // The checks below dereference the value, so a failed parse has to end the test here.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->kind(), c.kind);
        EXPECT_EQ(v->ToString(), c.text);
        EXPECT_EQ(v->EstimatedByteSize(), c.estimate);
    }
}

// Positional access reaches both members named b, while lookup by name answers with the first one,
// 1 and not [true]. An index past the end or below zero gives null, as does a name that isn't
// there.
TEST(JsonValue, MembersKeepOrderAndDuplicateNames) {
    const auto v = parse(R"({"b":1,"a":"x","b":[true]})");
    const TJSONObject* o = v->asObject();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Size(), 3);
    const std::u16string names[] = {u"b", u"a", u"b"};
    const std::u16string values[] = {u"1", u"\"x\"", u"[true]"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o->Get(i)->JsonString()->value(), names[i]);
        EXPECT_EQ(o->Get(i)->JsonValue()->ToString(), values[i]);
    }
    EXPECT_EQ(o->Get(3), nullptr);
    EXPECT_EQ(o->Get(-1), nullptr);
    ASSERT_NE(o->getValue(u"b"), nullptr);
    EXPECT_EQ(o->getValue(u"b")->ToString(), u"1");
    EXPECT_EQ(o->getValue(u"c"), nullptr);
}

// A member is its name, a colon and its value: "total":2 is 32 + 1 + 1 = 34, and "slug":"usd" is
// 26 + 1 + 20 = 47. The inner object adds 17 for each of its two short members, two commas and two
// braces, 47 + 34 + 2 + 2 = 85. Its array makes that 87, and the name items with its colon brings
// it to 32 + 1 + 87 = 120.
TEST(JsonValue, MemberTextFormAndEstimateCoverNameAndValue) {
    const auto v = parse(R"({"total":2,"items":[{"slug":"usd","p":"1","t":"x"}]})");
    const TJSONPair* items = v->asObject()->Get(1);
    EXPECT_EQ(items->ToString(), u"\"items\":[{\"slug\":\"usd\",\"p\":\"1\",\"t\":\"x\"}]");
    EXPECT_EQ(items->EstimatedByteSize(), 120);
    EXPECT_EQ(v->asObject()->Get(0)->EstimatedByteSize(), 34);
    const TJSONValue* element = items->JsonValue()->asArray()->Get(0);
    EXPECT_EQ(element->EstimatedByteSize(), 85);
    EXPECT_EQ(element->asObject()->Get(0)->EstimatedByteSize(), 47);
}

TEST(JsonValue, ArrayElementsInTextOrder) {
    const auto v = parse(R"([3,"two",1])");
    const TJSONArray* a = v->asArray();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Size(), 3);
    EXPECT_EQ(a->Get(0)->asNumber()->value(), u"3");
    EXPECT_EQ(a->Get(1)->asString()->value(), u"two");
    EXPECT_EQ(a->Get(2)->ToString(), u"1");
    EXPECT_EQ(a->Get(3), nullptr);
}

TEST(JsonValue, KindViewsAnswerOnlyForTheirKind) {
    const auto v = parse(R"([{},[],"s",1,true])");
    const TJSONArray* a = v->asArray();
    EXPECT_NE(a->Get(0)->asObject(), nullptr);
    EXPECT_EQ(a->Get(0)->asArray(), nullptr);
    EXPECT_NE(a->Get(1)->asArray(), nullptr);
    EXPECT_NE(a->Get(2)->asString(), nullptr);
    // The relation goes one way: a number also answers as a string, but a string doesn't answer as
    // a number.
    EXPECT_EQ(a->Get(2)->asNumber(), nullptr);
    // A number is a string that keeps its literal.
    EXPECT_NE(a->Get(3)->asString(), nullptr);
    EXPECT_NE(a->Get(3)->asNumber(), nullptr);
    EXPECT_EQ(a->Get(4)->asString(), nullptr);
    EXPECT_EQ(a->Get(4)->asObject(), nullptr);
}

TEST(JsonValue, DeepTreeTextEstimateAndReleaseNeedNoCallStack) {
    constexpr std::size_t kDepth = 512000;
    const std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
    halvo::json::TJSONParseOptions options;
    // Lifts the nesting limit, so that the depth under test isn't refused by the parser.
    options.maxDepth = SIZE_MAX;
    auto v = TJSONObject::ParseJSONValue(text, options);
    ASSERT_NE(v, nullptr);
    const std::u16string form = v->ToString();
    EXPECT_EQ(form, std::u16string(text.begin(), text.end()));
    // Innermost [] is 2, each enclosing level adds 1 + 1 + its child.
    EXPECT_EQ(v->EstimatedByteSize(), static_cast<std::int32_t>(2 + 2 * (kDepth - 1)));
    // Released explicitly so that the teardown is part of what is tested; this is why v isn't
    // const.
    v.reset(); // the release of half a million levels
}

// Members and elements taking turns, as deep as the arrays above: the member levels count their
// names, and a member of that depth gives its own text and estimate too.
TEST(JsonValue, DeepMembersAndElementsNeedNoCallStack) {
    // Each pair opens an object and an array, so 256000 pairs make the same 512000 levels as
    // above.
    constexpr std::size_t kPairs = 256000;
    std::string text;
    for (std::size_t i = 0; i < kPairs; ++i)
        text += "{\"a\":[";
    text += "0";
    for (std::size_t i = 0; i < kPairs; ++i)
        text += "]}";
    halvo::json::TJSONParseOptions options;
    options.maxDepth = SIZE_MAX;
    const auto v = TJSONObject::ParseJSONValue(text, options);
    ASSERT_NE(v, nullptr);
    // The text is pure ASCII, so widening it byte by byte gives the expected UTF-16.
    EXPECT_EQ(v->ToString(), std::u16string(text.begin(), text.end()));
    // The innermost 0 is 1; each [x] adds 2, each {"a":x} adds 2 + 8 for the name + 1 colon.
    EXPECT_EQ(v->EstimatedByteSize(), static_cast<std::int32_t>(1 + 13 * kPairs));
    const TJSONPair* member = v->asObject()->Get(0);
    // The outermost member is the whole text without the two outer braces, hence 2 less here and
    // one character cut from each end below.
    EXPECT_EQ(member->EstimatedByteSize(), static_cast<std::int32_t>(1 + 13 * kPairs - 2));
    const std::u16string memberText = member->ToString();
    EXPECT_EQ(memberText, std::u16string(text.begin() + 1, text.end() - 1));
}

} // namespace

#include "halvo/rates/lkjson.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

using halvo::rates::lkjsonCast;
using halvo::rates::TlkJSONbase;
using halvo::rates::TlkJSONboolean;
using halvo::rates::TlkJSONnull;
using halvo::rates::TlkJSONnumber;
using halvo::rates::TlkJSONstring;

namespace {

constexpr const char* kInvalidCast = "Invalid class typecast";

std::unique_ptr<TlkJSONbase> parse(const char* text) {
    return TlkJSON::ParseText(QString::fromUtf8(text));
}

// Runs call and reports the message of the EInvalidCast it throws, or nothing.
std::optional<std::string> invalidCastOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EInvalidCast& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

const char* classOf(const TlkJSONbase* value) {
    if (!value)
        return "none";
    if (dynamic_cast<const TlkJSONobject*>(value))
        return "object";
    if (dynamic_cast<const TlkJSONlist*>(value))
        return "list";
    if (dynamic_cast<const TlkJSONstring*>(value))
        return "string";
    if (dynamic_cast<const TlkJSONnumber*>(value))
        return "number";
    if (dynamic_cast<const TlkJSONboolean*>(value))
        return "boolean";
    if (dynamic_cast<const TlkJSONnull*>(value))
        return "null";
    return "other";
}

TEST(LkJson, ParseTextGivesTheTopLevelClassOrNothing) {
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"EmptyObject", "{}", "object"},
        {"ObjectWithWhitespace", " \t\r\n{ \"total\" : 1 , \"items\" : [ ] }\n", "object"},
        {"List", "[1, 2]", "list"},
        {"String", "\"usd\"", "string"},
        {"Number", "-12.5e3", "number"},
        {"True", "true", "boolean"},
        {"False", "false", "boolean"},
        {"Null", "null", "null"},
        {"EmptyText", "", "none"},
        {"OnlySpaces", "   ", "none"},
        {"Garbage", "<html>", "none"},
        {"UnclosedObject", "{\"total\": 1", "none"},
        {"TrailingText", "{} x", "none"},
        {"TwoValues", "{} {}", "none"},
        {"SingleQuotes", "{'total': 1}", "none"},
        {"TrailingComma", "[1, 2,]", "none"},
        {"BareWord", "total", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(classOf(parse(c.text).get()), c.expected);
    }
}

// A reply whose model would need more than the budget gives nothing, as one that does not
// parse; within it, the same reply reads.
TEST(LkJson, ParseUtf8WithinAMemoryBudgetOnly) {
    // Four values and one name: five records (80 bytes) and the name's five units, too many
    // for its record (16 bytes), in the model; the five records again on the parse's stack.
    const std::string reply = R"({"total":[1,2]})";
    EXPECT_EQ(TlkJSON::parseUtf8(reply, 175), nullptr);
    const auto parsed = TlkJSON::parseUtf8(reply, 176);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(lkjsonCast<TlkJSONobject>(parsed.get())->Count(), 1);
}

TEST(LkJson, GetIntTakesTheIntegerPartTowardZero) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* name;
        const char* member; // the JSON text of member "n", or nullptr for no member
        std::int32_t expected;
    } numbers[] = {
        {"Absent", nullptr, 0},
        {"Zero", "0", 0},
        {"NegativeZero", "-0", 0},
        {"Plain", "17", 17},
        {"FractionDropped", "3.9", 3},
        {"NegativeFractionTowardZero", "-3.9", -3},
        {"SmallNegativeIsZero", "-0.5", 0},
        {"Exponent", "1e2", 100},
        {"CapitalExponentWithSign", "1E+2", 100},
        {"ExponentInsideFraction", "123.456e1", 1234},
        {"NegativeExponent", "125e-2", 1},
        {"TinyFractionScaledUp", "0.000001e6", 1},
        {"Largest", "2147483647", kMax},
        {"Smallest", "-2147483648", kMin},
        {"JustAboveClamped", "2147483648", kMax},
        {"JustBelowClamped", "-2147483649", kMin},
        {"LongLiteralClamped", "123456789012345678901234567890", kMax},
        {"HugeExponentClamped", "1e400", kMax},
        {"HugeNegativeClamped", "-1e999999999999999999", kMin},
        {"VanishingExponent", "7e-999999999999999999", 0},
        {"ZeroWithHugeExponent", "0e999999", 0},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.name);
        const std::string text = c.member ? std::string("{\"n\":") + c.member + "}" : "{}";
        const auto root = parse(text.c_str());
        ASSERT_STREQ(classOf(root.get()), "object");
        EXPECT_EQ(lkjsonCast<TlkJSONobject>(root.get())->getInt("n"), c.expected);
    }
}

TEST(LkJson, GetIntAndGetStringRefuseOtherKinds) {
    const struct {
        const char* name;
        const char* member;
        bool intThrows;
        bool stringThrows;
    } cases[] = {
        {"String", "\"3\"", true, false},    {"Number", "3", false, true},
        {"True", "true", true, true},        {"False", "false", true, true},
        {"Null", "null", true, true},        {"List", "[3]", true, true},
        {"Object", "{\"n\":3}", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = parse((std::string("{\"n\":") + c.member + "}").c_str());
        const TlkJSONobject& object = *lkjsonCast<TlkJSONobject>(root.get());
        const auto intError = invalidCastOf([&] { (void)object.getInt("n"); });
        const auto stringError = invalidCastOf([&] { (void)object.getString("n"); });
        const auto viewError = invalidCastOf([&] { (void)object.getStringView("n"); });
        EXPECT_EQ(intError, c.intThrows ? std::optional<std::string>(kInvalidCast) : std::nullopt);
        EXPECT_EQ(stringError,
                  c.stringThrows ? std::optional<std::string>(kInvalidCast) : std::nullopt);
        EXPECT_EQ(viewError, stringError);
    }
}

TEST(LkJson, GetStringGivesTheDecodedText) {
    const struct {
        const char* name;
        const char* json;
        const char* member;
        QString expected;
    } cases[] = {
        {"Plain", R"({"p":"1,234,500"})", "p", "1,234,500"},
        {"Escapes", R"({"p":"a\"b\\c\/d\u00e9\n"})", "p", QString::fromUtf16(u"a\"b\\c/d\u00e9\n")},
        {"Persian", "{\"t\":\"\xd8\xb7\xd9\x84\xd8\xa7\"}", "t",
         QString::fromUtf16(u"\u0637\u0644\u0627")},
        {"SurrogatePair", R"({"t":"\ud83d\ude00"})", "t", QString::fromUtf16(u"\U0001F600")},
        {"Empty", R"({"p":""})", "p", ""},
        {"Absent", R"({"p":"x"})", "t", ""},
        {"NameIsCaseSensitive", R"({"P":"x"})", "p", ""},
        {"FirstOfDuplicates", R"({"slug":"usd","slug":"eur"})", "slug", "usd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = parse(c.json);
        ASSERT_STREQ(classOf(root.get()), "object");
        const TlkJSONobject& object = *lkjsonCast<TlkJSONobject>(root.get());
        EXPECT_EQ(object.getString(c.member), c.expected);
        EXPECT_EQ(object.getStringView(c.member).toString(), c.expected);
    }
}

TEST(LkJson, ParseTextTurnsLoneSurrogatesIntoReplacementCharacters) {
    const struct {
        const char* name;
        std::u16string text;
        std::optional<QString> expected; // the string's value, or nothing when nothing parses
    } cases[] = {
        {"LoneHighInString",
         u"\"a\xD800"
         u"b\"",
         QString::fromUtf16(u"a\uFFFDb")},
        {"LoneLowInString", u"\"\xDC00\"", QString(QChar(0xFFFD))},
        {"HighBeforeAPair", u"\"\xD800\xD800\xDC00\"", QString::fromUtf16(u"\uFFFD\U00010000")},
        {"LoneHighOutsideString", u"\xD800\"a\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = TlkJSON::ParseText(
            QString::fromUtf16(c.text.data(), static_cast<qsizetype>(c.text.size())));
        if (!c.expected) {
            EXPECT_STREQ(classOf(root.get()), "none");
            continue;
        }
        ASSERT_STREQ(classOf(root.get()), "string");
        EXPECT_EQ(lkjsonCast<TlkJSONstring>(root.get())->value(), *c.expected);
    }
}

TEST(LkJson, OldGetFieldFindsTheFirstMemberOfThatName) {
    const auto root = parse(R"({"total":1,"items":[],"total":"two","Items":{}})");
    const TlkJSONobject& reply = *lkjsonCast<TlkJSONobject>(root.get());
    EXPECT_EQ(reply.Count(), 4);
    const struct {
        const char* name;
        const char* member;
        const char* expected;
    } cases[] = {
        {"FirstOfDuplicates", "total", "number"},
        {"List", "items", "list"},
        {"OtherCase", "Items", "object"},
        {"Absent", "item", "none"},
        {"EmptyName", "", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(classOf(reply.OldGetField(c.member)), c.expected);
    }
    EXPECT_EQ(reply.OldGetField("items"), reply.OldGetField("items")); // one view per member
}

TEST(LkJson, GetChildGivesElementsInOrderAndNothingOutside) {
    const auto root = parse(R"([{"slug":"usd"}, "x", null, 4, [], true])");
    const TlkJSONlist& list = *lkjsonCast<TlkJSONlist>(root.get());
    EXPECT_EQ(list.Count(), 6);
    const struct {
        const char* name;
        int index;
        const char* expected;
    } cases[] = {
        {"First", 0, "object"},
        {"String", 1, "string"},
        {"NullElementIsAValue", 2, "null"},
        {"Number", 3, "number"},
        {"List", 4, "list"},
        {"Last", 5, "boolean"},
        {"PastTheEnd", 6, "none"},
        {"Negative", -1, "none"},
        {"Largest", std::numeric_limits<int>::max(), "none"},
        {"Smallest", std::numeric_limits<int>::min(), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(classOf(list.GetChild(c.index)), c.expected);
    }
    EXPECT_EQ(lkjsonCast<TlkJSONstring>(list.GetChild(1))->value(), "x");
    EXPECT_EQ(lkjsonCast<TlkJSONobject>(list.GetChild(0))->getString("slug"), "usd");
    EXPECT_EQ(list.GetChild(0), list.GetChild(0)); // one view per element
    EXPECT_STREQ(classOf(lkjsonCast<TlkJSONlist>(parse("[]").get())->GetChild(0)), "none");
}

TEST(LkJson, EveryElementOfALongListKeepsItsOwnView) {
    std::string text = "[";
    const char* const kinds[] = {R"({"slug":"usd"})", "[]", "\"s\"", "7", "true", "null"};
    const char* const classes[] = {"object", "list", "string", "number", "boolean", "null"};
    constexpr int kCount = 6000;
    for (int i = 0; i < kCount; ++i)
        text += std::string(i ? "," : "") + kinds[i % 6];
    text += "]";
    const auto root = parse(text.c_str());
    const TlkJSONlist& list = *lkjsonCast<TlkJSONlist>(root.get());
    std::vector<const TlkJSONbase*> views(kCount, nullptr);
    for (int i = kCount - 1; i >= 0; i -= 2) // every other one first, from the end
        views[static_cast<std::size_t>(i)] = list.GetChild(i);
    for (int i = 0; i < kCount; ++i) {
        const TlkJSONbase* view = list.GetChild(i);
        if (views[static_cast<std::size_t>(i)]) {
            ASSERT_EQ(view, views[static_cast<std::size_t>(i)]) << i;
        }
        views[static_cast<std::size_t>(i)] = view;
        ASSERT_STREQ(classOf(view), classes[i % 6]) << i;
    }
    EXPECT_EQ(std::set<const TlkJSONbase*>(views.begin(), views.end()).size(),
              static_cast<std::size_t>(kCount));
    const TlkJSONobject& entry = *lkjsonCast<TlkJSONobject>(list.GetChild(6));
    EXPECT_EQ(entry.getString("slug"), "usd");
    EXPECT_EQ(entry.OldGetField("slug"), entry.OldGetField("slug"));
    EXPECT_EQ(lkjsonCast<TlkJSONstring>(entry.OldGetField("slug"))->value(), "usd");
}

// The whole reading of a value through the reader, for comparing two views of one text: kinds,
// texts, list elements and the members of each name in names.
std::string readingOf(const TlkJSONbase* value, const std::vector<const char*>& names) {
    const char* kind = classOf(value);
    if (const auto* object = dynamic_cast<const TlkJSONobject*>(value)) {
        std::string text = "{" + std::to_string(object->Count());
        for (const char* name : names)
            if (const TlkJSONbase* member = object->OldGetField(name))
                text += std::string(" ") + name + ":" + readingOf(member, names);
        return text + "}";
    }
    if (const auto* list = dynamic_cast<const TlkJSONlist*>(value)) {
        std::string text = "[";
        for (int i = 0; i < list->Count(); ++i)
            text += (i ? " " : "") + readingOf(list->GetChild(i), names);
        return text + "]";
    }
    if (const auto* string = dynamic_cast<const TlkJSONstring*>(value))
        return "\"" + string->value().toStdString() + "\"";
    if (const auto* number = dynamic_cast<const TlkJSONnumber*>(value))
        return number->value().toStdString() + "=" + std::to_string(number->integerPart());
    if (const auto* boolean = dynamic_cast<const TlkJSONboolean*>(value))
        return boolean->value() ? "true" : "false";
    return kind;
}

TEST(LkJson, WrapReadsAnExistingTreeLikeParseText) {
    const std::vector<const char*> names = {"total", "items", "slug", "p", "t", "Total"};
    const struct {
        const char* name;
        const char* text;
        const char* reading;
    } cases[] = {
        {"RatesReply",
         " {\"total\": 2.5, \"items\": [{\"slug\":\"usd\",\"p\":\"497,300\",\"t\":\"10:20\"}, "
         "null]}",
         R"({2 total:2.5=2 items:[{3 slug:"usd" p:"497,300" t:"10:20"} null]})"},
        {"DuplicateMembers", R"({"total":1,"total":"two","Total":true})",
         R"({3 total:1=1 Total:true})"},
        {"TopLevelList", R"([1e2, "x", false, [[]], {}])", R"([1e2=100 "x" false [[]] {0}])"},
        {"TopLevelString", R"("usd")", R"("usd")"},
        {"TopLevelNumber", "-3.9", "-3.9=-3"},
        {"TopLevelNull", "null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        halvo::json::TJSONParseOptions options;
        options.allowWhitespace = true;
        const std::unique_ptr<TJSONValue> tree = TJSONObject::ParseJSONValue(c.text, options);
        ASSERT_NE(tree, nullptr);
        const auto parsed = parse(c.text);
        {
            const auto wrapped = TlkJSON::wrap(*tree);
            EXPECT_EQ(readingOf(wrapped.get(), names), c.reading);
            EXPECT_EQ(readingOf(parsed.get(), names), c.reading);
        }
        // The wrapped view is gone; the tree it viewed is still the caller's.
        EXPECT_EQ(tree->kind(), parsed->kind());
    }
}

TEST(LkJson, ClassTestedCastPassesOnlyItsOwnClass) {
    const struct {
        const char* name;
        const char* text; // nullptr: no value at all
        bool toObject;    // passes as TlkJSONobject
        bool toList;      // passes as TlkJSONlist
    } cases[] = {
        {"NoValue", nullptr, true, true}, {"Object", "{}", true, false},
        {"List", "[]", false, true},      {"String", "\"{}\"", false, false},
        {"Number", "1", false, false},    {"True", "true", false, false},
        {"Null", "null", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TlkJSONbase> value = c.text ? parse(c.text) : nullptr;
        TlkJSONbase* raw = value.get();
        const TlkJSONbase* constRaw = raw;
        const auto toObject = invalidCastOf(
            [&] { EXPECT_EQ(static_cast<TlkJSONbase*>(lkjsonCast<TlkJSONobject>(raw)), raw); });
        const auto toList = invalidCastOf([&] {
            EXPECT_EQ(static_cast<const TlkJSONbase*>(lkjsonCast<TlkJSONlist>(constRaw)), raw);
        });
        const std::optional<std::string> failed(kInvalidCast);
        EXPECT_EQ(toObject, c.toObject ? std::nullopt : failed);
        EXPECT_EQ(toList, c.toList ? std::nullopt : failed);
    }
}

TEST(LkJson, InvalidCastIsARuntimeErrorWithTheFixedMessage) {
    const auto root = parse("[]");
    try {
        (void)lkjsonCast<TlkJSONobject>(root.get());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(typeid(error), typeid(EInvalidCast));
        EXPECT_STREQ(error.what(), kInvalidCast);
    }
}

} // namespace

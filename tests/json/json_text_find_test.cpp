/*
 * Checks the text search over parsed JSON, and the lookup that turns values into row numbers. The
 * needle is first tried on bare strings from a table; then findText walks whole documents and
 * hands its hits to a visitor, here one that records them and can end the walk by returning false.
 * Both findText and orderOfValues count rows the same way: the root is 0 and the values follow in
 * document order, a member sharing one row with its value.
 */
#include "halvo/json/json_text_find.h"

#include "json_text_find_internal.h"
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using halvo::json::findText;
using halvo::json::TJSONPlace;
using halvo::json::TTextNeedle;

namespace {

using halvo::test::parse;

// The needle is made from typed and looked for in text, so swapping the two gives a different
// case; the table lists some pairs in both directions for that reason.
struct FoundCase {
    const char* name;
    std::u16string typed;
    std::u16string text;
    bool found;
};

// Named in reports by its name (the default prints the struct's bytes, padding included).
void PrintTo(const FoundCase& c, std::ostream* os) {
    *os << c.name;
}

// Folding can change the length: "STRASSE" has 7 units and the sharp s text only 6, yet it must be
// found. A length check made before folding would lose that row while still passing
// NeedleLongerThanText.
const FoundCase kFoundCases[] = {
    {"AsciiAnyCase", u"UsD", u"the usd rate", true},
    {"AsciiNotThere", u"eur", u"usd", false},
    {"NeedleLongerThanText", u"usdx", u"usd", false},
    {"NeedleAtTheEnd", u"gold", u"ons_GOLD", true},
    {"FullFoldingSharpS", u"STRASSE", u"stra\u00DFe", true},
    {"FullFoldingBothWays", u"stra\u00DFe", u"STRASSE", true},
    {"KelvinSignIsK", u"k", u"\u212A", true},
    {"GreekFinalSigma", u"\u03A3", u"\u03C2", true},
    {"CyrillicCase", u"\u0414", u"\u0434\u043E", true},
    {"ArabicYehFindsPersianYeh", u"\u0639\u0644\u064A", u"\u0639\u0644\u06CC", true},
    {"PersianYehFindsArabicYeh", u"\u0639\u0644\u06CC", u"\u0639\u0644\u064A", true},
    {"ArabicKafFindsKeheh", u"\u0643", u"\u06A9\u0627", true},
    {"KehehFindsArabicKaf", u"\u06A9", u"\u0643", true},
    {"AsciiDigitsFindPersianDigits", u"1401", u"\u06F1\u06F4\u06F0\u06F1/12", true},
    {"PersianDigitsFindArabicIndicDigits", u"\u06F1\u06F2", u"\u0661\u0662", true},
    {"ArabicIndicDigitsFindAsciiDigits", u"\u0663", u"x3", true},
    {"OtherArabicLettersStayApart", u"\u0647", u"\u0629", false},
    {"EmptyNeedleFindsNothing", u"", u"anything", false},
    {"ByteOrderMarkIsACharacter", u"\uFEFF", u"a\uFEFFb", true},
    {"LoneSurrogateMatchesItself", u"\xD800", u"x\xD800y", true},
    {"NonAsciiNeedleNotInAsciiText", u"\u00E9", u"e", false},
};

class TextNeedleTest : public testing::TestWithParam<FoundCase> {};

// Runs the needle without a document or visitor, so a failure here points to the folding and not
// to the walk.
TEST_P(TextNeedleTest, FoldsBothSides) {
    const FoundCase& c = GetParam();
    EXPECT_EQ(TTextNeedle(c.typed).foundIn(c.text), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextNeedleTest, testing::ValuesIn(kFoundCases),
                         [](const testing::TestParamInfo<FoundCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs each name to be unique, which binds the names of new rows in
                             // the table.
                             return std::string(info.param.name);
                         });

// What each found place shows: "name=value" for a member, the value's text otherwise, or the
// kind for a container.
class Recorder final : public halvo::json::TTextFindVisitor {
public:
    explicit Recorder(int stopAfter = -1) : FStopAfter(stopAfter) {}
    bool found(const TJSONPlace& place) override {
        std::string text;
        // Without a member, as for an array element or a scalar root, the text is the value alone.
        if (place.member)
            text = utf8(place.member->JsonString()->value()) + "=";
        // Numbers come through here too and keep their literal, so 10.50 is recorded as "10.50";
        // what is left for the last branch is true, false and null.
        if (const TJSONString* s = place.value->asString())
            text += utf8(s->value());
        else if (place.value->asObject())
            text += "{}";
        else if (place.value->asArray())
            text += "[]";
        else
            text += "literal";
        places.push_back(text);
        orders.push_back(place.order);
        // The hit is stored before this is decided, so a limit of 3 keeps three places and returns
        // false on the third. A negative limit never stops the walk.
        return FStopAfter < 0 || static_cast<int>(places.size()) < FStopAfter;
    }
    // Filled in step with orders: the same index in both is the same hit.
    std::vector<std::string> places;
    std::vector<std::size_t> orders;

private:
    static std::string utf8(std::u16string_view s) { return {s.begin(), s.end()}; } // ASCII here
    int FStopAfter;
};

TEST(FindText, MatchesNamesAndValuesInDocumentOrder) {
    const auto root = parse(
        R"({"usd":{"slug":"usd","p":"1","usdt":[true,null,10.50,"USD"]},"x":false,"nulls":null})");
    // A member whose name and value both match, like "nulls":null for NULL, is expected once.
    // Brackets are not searchable text, so "{" finds nothing.
    const struct {
        const char16_t* typed;
        std::vector<std::string> places;
    } cases[] = {
        // The container member matches by its name only; an element by its value.
        {u"usd", {"usd={}", "slug=usd", "usdt=[]", "USD"}},
        {u"10.5", {"10.50"}},
        {u"1", {"p=1", "10.50"}},
        {u"true", {"literal"}},
        {u"NULL", {"literal", "nulls=literal"}},
        {u"fals", {"x=literal"}},
        {u"{", {}},
        {u"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        Recorder recorder;
        EXPECT_TRUE(findText(*root, TTextNeedle(c.typed), recorder));
        EXPECT_EQ(recorder.places, c.places);
    }
    // Each place's order is its row in the fully expanded tree: {} usd slug p usdt true null
    // 10.50 "USD" x nulls.
    Recorder recorder;
    findText(*root, TTextNeedle(u"usd"), recorder);
    EXPECT_EQ(recorder.orders, (std::vector<std::size_t>{1, 2, 4, 8}));
    // Past the end of containers too.
    Recorder afterContainers;
    // Closing a container adds no row: the null in the list is 6, then come 10.50, "USD" and x,
    // which puts nulls at 10.
    findText(*root, TTextNeedle(u"null"), afterContainers);
    EXPECT_EQ(afterContainers.orders, (std::vector<std::size_t>{6, 10}));
}

TEST(FindText, ScalarRootAndEscapedStrings) {
    const auto root = parse(R"("caf\u00e9 \u0041BC")");
    Recorder recorder;
    EXPECT_TRUE(findText(*root, TTextNeedle(u"\u00C9 abc"), recorder));
    // Only the count is compared, since the recorder's text is right for ASCII alone and this
    // string holds an accented letter.
    EXPECT_EQ(recorder.places.size(), 1u);
}

TEST(FindText, VisitorAndStopFlagEndTheFind) {
    std::string text = "[";
    for (int i = 0; i < 100000; ++i)
        text += (i ? ",\"a" : "\"a") + std::to_string(i) + "\"";
    text += "]";
    const auto root = parse(text);

    Recorder firstThree(3);
    EXPECT_FALSE(findText(*root, TTextNeedle(u"a"), firstThree));
    EXPECT_EQ(firstThree.places, (std::vector<std::string>{"a0", "a1", "a2"}));

    // Set before the search starts, yet some hits are allowed: the test asks only for fewer than
    // all 100000, so the flag need not be read at every value.
    const std::atomic<bool> stop{true};
    Recorder stopped;
    EXPECT_FALSE(findText(*root, TTextNeedle(u"a"), stopped, &stop));
    EXPECT_LT(stopped.places.size(), 100000u);
}

// A search that called itself once per level would need 200000 nested calls here and could exhaust
// the stack.
TEST(FindText, DeepDocumentNeedsNoCallStack) {
    const int depth = 200000;
    const std::string text = std::string(depth, '[') + "\"deep\"" + std::string(depth, ']');
    halvo::json::TJSONParseOptions options;
    // Raised so that the parser accepts the nesting, with one level to spare beyond the arrays.
    options.maxDepth = depth + 1;
    const auto root = TJSONObject::ParseJSONValue(text, options);
    ASSERT_NE(root, nullptr);
    Recorder recorder;
    EXPECT_TRUE(findText(*root, TTextNeedle(u"DEEP"), recorder));
    EXPECT_EQ(recorder.places, (std::vector<std::string>{"deep"}));
}

} // namespace

namespace {

TEST(OrderOfValues, GivesEachValuesRowAscendingOnce) {
    // Rows: 0 {}, 1 a, 2 [0] 1, 3 [1] {}, 4 b, 5 c.
    const auto root = parse(R"({"a":[1,{"b":true}],"c":"x"})");
    const TJSONArray* a = root->asObject()->Get(0)->JsonValue()->asArray();
    const TJSONValue* inner = a->Get(1);
    const TJSONValue* b = inner->asObject()->Get(0)->JsonValue();
    const TJSONValue* c = root->asObject()->Get(1)->JsonValue();
    // The values are given as rows 5, 4, 0, 4, 2; the result is sorted and the repeated 4 appears
    // once.
    EXPECT_EQ(halvo::json::orderOfValues(*root, {c, b, root.get(), b, a->Get(0)}),
              (std::vector<std::uint32_t>{0, 2, 4, 5}));
    // The same through the table that stands in for the address map when the values lie far
    // apart.
    EXPECT_EQ(
        halvo::json::detail::orderOfValues(*root, {c, b, root.get(), b, a->Get(0)}, nullptr, 0),
        (std::vector<std::uint32_t>{0, 2, 4, 5}));
    EXPECT_EQ(halvo::json::orderOfValues(*root, {inner, a}), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_TRUE(halvo::json::orderOfValues(*root, {}).empty());
}

// Values of two documents, one of them not under the root: only the root's own count, and a map
// over both arenas' addresses or the table give the same.
TEST(OrderOfValues, ValuesOfAnotherDocumentAreNotFound) {
    // Rows: 0 the outer list, 1 the 1, 2 the inner list, 3 and 4 its items, 5 the 4. The values
    // asked for are the other document's 6, which has no row here, then rows 5 and 3.
    const auto root = parse(R"([1,[2,3],4])");
    const auto other = parse(R"([5,6])");
    const TJSONArray* array = root->asArray();
    const std::vector<const TJSONValue*> values = {other->asArray()->Get(1), array->Get(2),
                                                   array->Get(1)->asArray()->Get(0)};
    // A limit of 0 bytes leaves no room for the address map and forces the table; 32 MiB lets the
    // map be used if it fits.
    for (const std::size_t mostMapBytes : {std::size_t{32} << 20, std::size_t{0}}) {
        SCOPED_TRACE(mostMapBytes);
        EXPECT_EQ(halvo::json::detail::orderOfValues(*root, values, nullptr, mostMapBytes),
                  (std::vector<std::uint32_t>{3, 5}));
    }
}

} // namespace

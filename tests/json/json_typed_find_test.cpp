// What is typed into a find bar, found without Qt: '$' starts a query whose nodes come back in
// document order and once each, anything else is text; what went wrong is the error text.
#include "halvo/json/json_typed_find.h"
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using halvo::json::findTyped;
using halvo::json::TTypedFindResult;

namespace {

using halvo::test::parse;

// Rows: 0 {} 1 total 2 items 3 [0] 4 slug 5 p 6 [1] 7 slug 8 p 9 [2] 10 slug 11 p.
constexpr const char* kRates = R"({"total":3,"items":[{"slug":"usd","p":"1"},)"
                               R"({"slug":"eur","p":"2"},{"slug":"USDT","p":"3"}]})";

TEST(FindTyped, TextOrQueryByTheFirstCharacter) {
    const struct {
        const char* name;
        std::u16string typed;
        std::vector<std::uint32_t> matches;
        std::string error;
    } cases[] = {
        {"TextAnyCase", u"usd", {4, 10}, ""},
        {"TextInNames", u"SLUG", {4, 7, 10}, ""},
        {"TextNotThere", u"gbp", {}, ""},
        {"DollarInsideIsText", u"a$", {}, ""},
        {"Root", u"$", {0}, ""},
        {"Descendants", u"$..slug", {4, 7, 10}, ""},
        {"QueryOrderBecomesDocumentOrder", u"$.items[2,0,2].slug", {4, 10}, ""},
        {"Filter", u"$.items[?@.p=='2']", {6}, ""},
        {"QueryFindsNothing", u"$.missing", {}, ""},
        {"NotAQuery", u"$.items[", {}, "at 9: expected a selector before the end of the query"},
    };
    const auto root = parse(kRates);
    const std::atomic<bool> stop{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTypedFindResult result;
        findTyped(*root, c.typed, stop, result);
        EXPECT_EQ(result.matches, c.matches);
        EXPECT_EQ(result.error.size(), c.error.size());
        EXPECT_EQ(result.error, c.error);
    }
}

// A find told to stop before it starts comes back without an error, whichever kind it is: its
// caller drops it for the newer one.
TEST(FindTyped, StoppedFindHasNoError) {
    const auto root = parse(kRates);
    const std::atomic<bool> stop{true};
    for (const std::u16string typed : {u"usd", u"$..slug", u"$[?match(@, '(a|a)*b')]"}) {
        SCOPED_TRACE(std::string(typed.begin(), typed.end()));
        TTypedFindResult result;
        findTyped(*root, typed, stop, result);
        EXPECT_TRUE(result.error.empty()) << result.error;
    }
}

} // namespace

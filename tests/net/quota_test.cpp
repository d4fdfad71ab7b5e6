// The quota a reply's header lines report, family by family (each form, names in any case,
// optional white space, values that do not parse, numbers too large, dates in their three
// forms, a reset in seconds or as a Unix time, repeated fields), and the sentence that reads it
// out, in a fixed time zone.
#include "halvo/net/quota.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace halvo::net {
namespace {

using Clock = std::chrono::system_clock;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// 2026-12-19 14:18:00 UTC, a Saturday.
constexpr std::int64_t kNow = 1797689880;

Clock::time_point at(std::int64_t unixSeconds) {
    return Clock::time_point{
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(unixSeconds))};
}

std::optional<std::int64_t> unixOf(const std::optional<Clock::time_point>& time) {
    if (!time) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count();
}

// What a case expects readQuota to find; every figure is checked, present or not.
struct Expected {
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> remaining;
    std::optional<std::int64_t> resetAt; // Unix seconds
    std::optional<std::int64_t> retryAt; // Unix seconds
    std::optional<std::int64_t> window;  // seconds
    Names sources;
};

struct Case {
    const char* name;
    Lines lines;
    std::optional<Expected> expected; // nullopt: the lines report no quota
};

void checkCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Quota> quota = readQuota(c.lines, at(kNow));
        ASSERT_EQ(quota.has_value(), c.expected.has_value());
        if (!quota) {
            continue;
        }
        const Expected& e = *c.expected;
        EXPECT_EQ(quota->limit, e.limit);
        EXPECT_EQ(quota->remaining, e.remaining);
        EXPECT_EQ(unixOf(quota->resetAt), e.resetAt);
        EXPECT_EQ(unixOf(quota->retryAt), e.retryAt);
        EXPECT_EQ(quota->window ? std::optional(quota->window->count()) : std::nullopt, e.window);
        EXPECT_EQ(quota->sources, e.sources);
    }
}

constexpr std::uint64_t kMax64 = 18446744073709551615u;
// The cap on a delay: 2^31 seconds.
constexpr std::int64_t kCap = 2147483648;

TEST(ReadQuota, DraftStructuredFields) {
    const Names both{"RateLimit", "RateLimit-Policy"};
    const Names policyFirst{"RateLimit-Policy", "RateLimit"};
    checkCases({
        {"the draft's example",
         {"RateLimit: \"default\";r=50;t=30", "RateLimit-Policy: \"default\";q=100;w=60"},
         Expected{100, 50, kNow + 30, {}, 60, both}},
        {"the policy the item names, of several",
         {"RateLimit-Policy: \"burst\";q=10;w=1, \"daily\";q=1000;w=86400",
          "RateLimit: \"daily\";r=997;t=720"},
         Expected{1000, 997, kNow + 720, {}, 86400, policyFirst}},
        {"the first of several items",
         {"RateLimit: \"daily\";r=997;t=720, \"burst\";r=9;t=1",
          "RateLimit-Policy: \"burst\";q=10;w=1, \"daily\";q=1000;w=86400"},
         Expected{1000, 997, kNow + 720, {}, 86400, both}},
        {"a named policy that is not listed gives no limit",
         {"RateLimit: \"hourly\";r=5;t=30", "RateLimit-Policy: \"daily\";q=1000;w=86400"},
         Expected{{}, 5, kNow + 30, {}, {}, {"RateLimit"}}},
        {"no RateLimit: the first policy",
         {"RateLimit-Policy: \"a\";q=7;w=3600, \"b\";q=9"},
         Expected{7, {}, {}, {}, 3600, {"RateLimit-Policy"}}},
        {"names as tokens, a partition key and an unknown parameter",
         {"RateLimit: default;r=3;pk=:cHsx:;x=?1", "RateLimit-Policy: default;q=4;qu=\"requests\""},
         Expected{4, 3, {}, {}, {}, both}},
        {"field names in any case",
         {"ratelimit: \"a\";r=1", "RATELIMIT-POLICY: \"a\";q=2"},
         Expected{2, 1, {}, {}, {}, both}},
        {"white space around the value and the commas",
         {"RateLimit:\t \"a\";r=1;t=2 \t", "RateLimit-Policy:  \"b\";q=5 ,\t\"a\";q=6;w=9  "},
         Expected{6, 1, kNow + 2, {}, 9, both}},
        {"a space after a semicolon is allowed",
         {"RateLimit: \"a\"; r=1"},
         Expected{{}, 1, {}, {}, {}, {"RateLimit"}}},
        {"a space before a semicolon is not", {"RateLimit: \"a\" ;r=1"}, std::nullopt},
        {"a trailing comma", {"RateLimit: \"a\";r=1,"}, std::nullopt},
        {"an unclosed string", {"RateLimit: \"a;r=1"}, std::nullopt},
        {"figures that are not non-negative integers are left out",
         {"RateLimit: \"a\";r=-1;t=1.5", "RateLimit-Policy: \"a\";q=100;w=\"60\""},
         Expected{100, {}, {}, {}, {}, {"RateLimit-Policy"}}},
        {"a window alone is no quota", {"RateLimit-Policy: \"a\";q=?1;w=60"}, std::nullopt},
        {"an integer of 16 digits is no structured field",
         {"RateLimit: \"a\";r=1234567890123456"},
         std::nullopt},
        {"15 digits fit; the delay is capped",
         {"RateLimit: \"a\";r=999999999999999;t=999999999999999"},
         Expected{{}, 999999999999999u, kNow + kCap, {}, {}, {"RateLimit"}}},
        {"a repeated parameter: the last",
         {"RateLimit: \"a\";r=1;r=2"},
         Expected{{}, 2, {}, {}, {}, {"RateLimit"}}},
        {"a repeated field: the first that parses",
         {"RateLimit: (\"a\");r=1", "RateLimit: \"a\";r=2", "RateLimit: \"a\";r=3"},
         Expected{{}, 2, {}, {}, {}, {"RateLimit"}}},
        {"the structured form wins over the other families",
         {"X-RateLimit-Limit: 5000", "X-RateLimit-Remaining: 4999", "RateLimit: \"a\";r=9"},
         Expected{{}, 9, {}, {}, {}, {"RateLimit"}}},
    });
}

TEST(ReadQuota, EarlierDraftDictionary) {
    checkCases({
        {"all three",
         {"RateLimit: limit=100, remaining=50, reset=50"},
         Expected{100, 50, kNow + 50, {}, {}, {"RateLimit"}}},
        {"no spaces, any order, name in lower case",
         {"ratelimit: reset=5,limit=10"},
         Expected{10, {}, kNow + 5, {}, {}, {"RateLimit"}}},
        {"a repeated key: the last",
         {"RateLimit: remaining=1, remaining=2"},
         Expected{{}, 2, {}, {}, {}, {"RateLimit"}}},
        {"values that are not counts",
         {"RateLimit: limit=abc, remaining=-3, reset=1.5"},
         std::nullopt},
        {"not a dictionary", {"RateLimit: limit = 100"}, std::nullopt},
    });
}

TEST(ReadQuota, EarlierDraftSeparateFields) {
    const Names all{"RateLimit-Limit", "RateLimit-Remaining", "RateLimit-Reset"};
    checkCases({
        {"all three",
         {"RateLimit-Limit: 100", "RateLimit-Remaining: 50", "RateLimit-Reset: 50"},
         Expected{100, 50, kNow + 50, {}, {}, all}},
        {"a limit with policies: the first item and its window",
         {"RateLimit-Limit: 10;w=1, 50;w=60"},
         Expected{10, {}, {}, {}, 1, {"RateLimit-Limit"}}},
        {"names in any case and OWS, in the order met",
         {"ratelimit-reset:\t7 ", "RATELIMIT-REMAINING:3", "RateLimit-Limit:  4"},
         Expected{4,
                  3,
                  kNow + 7,
                  {},
                  {},
                  {"RateLimit-Reset", "RateLimit-Remaining", "RateLimit-Limit"}}},
        {"negative, decimal and 16-digit values",
         {"RateLimit-Limit: -5", "RateLimit-Remaining: 1.5", "RateLimit-Reset: 1234567890123456"},
         std::nullopt},
        {"a remaining with two items", {"RateLimit-Remaining: 5, 6"}, std::nullopt},
        {"a repeated field: the first that parses",
         {"RateLimit-Remaining: x", "RateLimit-Remaining: 8", "RateLimit-Remaining: 9"},
         Expected{{}, 8, {}, {}, {}, {"RateLimit-Remaining"}}},
    });
}

TEST(ReadQuota, XRateLimitFields) {
    const Names all{"X-RateLimit-Limit", "X-RateLimit-Remaining", "X-RateLimit-Reset"};
    checkCases({
        {"reset in seconds",
         {"X-RateLimit-Limit: 1000", "X-RateLimit-Remaining: 997", "X-RateLimit-Reset: 720"},
         Expected{1000, 997, kNow + 720, {}, {}, all}},
        {"reset as a Unix time",
         {"X-RateLimit-Reset: 1797690600"},
         Expected{{}, {}, 1797690600, {}, {}, {"X-RateLimit-Reset"}}},
        {"10^9 is still seconds",
         {"X-RateLimit-Reset: 1000000000"},
         Expected{{}, {}, kNow + 1000000000, {}, {}, {"X-RateLimit-Reset"}}},
        {"just above is a Unix time",
         {"X-RateLimit-Reset: 1000000001"},
         Expected{{}, {}, 1000000001, {}, {}, {"X-RateLimit-Reset"}}},
        {"a Unix time at the bound",
         {"X-RateLimit-Reset: 8589934592"},
         Expected{{}, {}, 8589934592, {}, {}, {"X-RateLimit-Reset"}}},
        {"a Unix time past the bound", {"X-RateLimit-Reset: 8589934593"}, std::nullopt},
        {"the largest count",
         {"X-RateLimit-Limit: 18446744073709551615"},
         Expected{kMax64, {}, {}, {}, {}, {"X-RateLimit-Limit"}}},
        {"a count one larger", {"X-RateLimit-Limit: 18446744073709551616"}, std::nullopt},
        {"a count of forty digits",
         {"X-RateLimit-Remaining: 9999999999999999999999999999999999999999"},
         std::nullopt},
        {"names in any case, OWS",
         {"x-ratelimit-remaining:0", "X-RATELIMIT-LIMIT: \t60\t "},
         Expected{60, 0, {}, {}, {}, {"X-RateLimit-Remaining", "X-RateLimit-Limit"}}},
        {"values that are not plain digits",
         {"X-RateLimit-Limit: +5", "X-RateLimit-Limit: 5 6", "X-RateLimit-Limit: 0x10",
          "X-RateLimit-Limit:", "X-RateLimit-Remaining: 5.0", "X-RateLimit-Reset: -1"},
         std::nullopt},
        {"white space before the colon makes no field", {"X-RateLimit-Limit : 5"}, std::nullopt},
        {"a repeated field: the first that parses",
         {"X-RateLimit-Limit: many", "X-RateLimit-Limit: 100", "X-RateLimit-Limit: 200"},
         Expected{100, {}, {}, {}, {}, {"X-RateLimit-Limit"}}},
        {"the X-Rate-Limit spelling",
         {"X-Rate-Limit-Limit: 10", "x-rate-limit-remaining: 4", "X-Rate-Limit-Reset: 60"},
         Expected{10,
                  4,
                  kNow + 60,
                  {},
                  {},
                  {"X-Rate-Limit-Limit", "X-Rate-Limit-Remaining", "X-Rate-Limit-Reset"}}},
        {"X-RateLimit wins over X-Rate-Limit",
         {"X-Rate-Limit-Limit: 10", "X-RateLimit-Remaining: 4"},
         Expected{{}, 4, {}, {}, {}, {"X-RateLimit-Remaining"}}},
        {"other fields only", {"Content-Type: application/json", "X-Limit: 5"}, std::nullopt},
    });
}

TEST(ReadQuota, RetryAfter) {
    const Names retry{"Retry-After"};
    checkCases({
        {"delay-seconds", {"Retry-After: 120"}, Expected{{}, {}, {}, kNow + 120, {}, retry}},
        {"zero", {"Retry-After: 0"}, Expected{{}, {}, {}, kNow, {}, retry}},
        {"a huge delay is capped",
         {"Retry-After: 99999999999999999999999999999"},
         Expected{{}, {}, {}, kNow + kCap, {}, retry}},
        {"name in any case, OWS",
         {"retry-after: \t 30 "},
         Expected{{}, {}, {}, kNow + 30, {}, retry}},
        {"IMF-fixdate",
         {"Retry-After: Sat, 19 Dec 2026 14:18:30 GMT"},
         Expected{{}, {}, {}, kNow + 30, {}, retry}},
        {"the RFC's example, in the past",
         {"Retry-After: Sun, 06 Nov 1994 08:49:37 GMT"},
         Expected{{}, {}, {}, 784111777, {}, retry}},
        {"RFC 850",
         {"Retry-After: Saturday, 19-Dec-26 14:18:30 GMT"},
         Expected{{}, {}, {}, kNow + 30, {}, retry}},
        {"RFC 850, 50 years ahead stays ahead",
         {"Retry-After: Friday, 06-Nov-76 08:49:37 GMT"},
         Expected{{}, {}, {}, 3371878177, {}, retry}},
        {"RFC 850, 51 years ahead is in the past",
         {"Retry-After: Sunday, 06-Nov-77 08:49:37 GMT"},
         Expected{{}, {}, {}, 247654177, {}, retry}},
        {"asctime",
         {"Retry-After: Sat Dec 19 14:18:30 2026"},
         Expected{{}, {}, {}, kNow + 30, {}, retry}},
        {"asctime, a day of one digit",
         {"Retry-After: Wed Dec  2 14:18:00 2026"},
         Expected{{}, {}, {}, kNow - 17 * 86400, {}, retry}},
        {"a leap second",
         {"Retry-After: Sat, 19 Dec 2026 14:18:60 GMT"},
         Expected{{}, {}, {}, kNow + 60, {}, retry}},
        {"dates that do not parse",
         {"Retry-After: Sun, 19 Dec 2026 14:18:30 GMT", // a Saturday
          "Retry-After: Mon, 30 Feb 2026 14:18:30 GMT",
          "Retry-After: Sat, 19 Dec 2026 24:00:00 GMT",
          "Retry-After: sat, 19 Dec 2026 14:18:30 GMT",
          "Retry-After: Sat, 19 Dec 2026 14:18:30 gmt",
          "Retry-After: Sat, 19 Dec 2026 14:18:30 UTC", "Retry-After: Sat, 19 Dec 2026 14:18:30",
          "Retry-After: Sat,  19 Dec 2026 14:18:30 GMT", "Retry-After: Sat Dec 2 14:18:00 2026",
          "Retry-After: Sat, 19 Dec 1969 14:18:30 GMT",
          "Retry-After: Fri, 31 Dec 9999 23:59:59 GMT", "Retry-After: -5", "Retry-After: 1.5",
          "Retry-After: 5s", "Retry-After:"},
         std::nullopt},
        {"a repeated field: the first that parses",
         {"Retry-After: soon", "Retry-After: 10", "Retry-After: 20"},
         Expected{{}, {}, {}, kNow + 10, {}, retry}},
        {"beside a quota, in the order met",
         {"Retry-After: 30", "X-RateLimit-Remaining: 0", "X-RateLimit-Reset: 30"},
         Expected{{},
                  0,
                  kNow + 30,
                  kNow + 30,
                  {},
                  {"Retry-After", "X-RateLimit-Remaining", "X-RateLimit-Reset"}}},
    });
}

TEST(ReadQuota, LinesThatAreNoFields) {
    checkCases({
        {"no lines", {}, std::nullopt},
        {"no colon, an empty name, a name with a space",
         {"X-RateLimit-Limit 5", ": 5", "X RateLimit-Limit: 5", ""},
         std::nullopt},
    });
}

// The sentence in UTC: the test's own time zone, whatever the machine's.
class QuotaSentence : public testing::Test {
protected:
    static void SetUpTestSuite() { useZone("UTC"); }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
};

Quota quotaOf(std::optional<std::uint64_t> limit, std::optional<std::uint64_t> remaining,
              std::optional<std::int64_t> resetIn, std::optional<std::int64_t> retryIn = {},
              std::optional<std::int64_t> window = {}) {
    Quota quota;
    quota.limit = limit;
    quota.remaining = remaining;
    if (resetIn) {
        quota.resetAt = at(kNow + *resetIn);
    }
    if (retryIn) {
        quota.retryAt = at(kNow + *retryIn);
    }
    if (window) {
        quota.window = std::chrono::seconds(*window);
    }
    return quota;
}

void expectText(const std::string& actual, const std::string& expected) {
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), expected.size());
}

TEST_F(QuotaSentence, ReadsEachFigure) {
    struct SentenceCase {
        const char* name;
        std::optional<Quota> quota;
        const char* sentence;
    };
    const SentenceCase cases[] = {
        {"none", std::nullopt, "The reply reports no quota."},
        {"a quota with no figure", Quota{}, "The reply reports no quota."},
        {"all", quotaOf(1000, 997, 720), "997 of 1,000 calls left; resets in 12 min (14:30:00)"},
        {"remaining only", quotaOf({}, 997, {}), "997 calls left"},
        {"limit only", quotaOf(1000, {}, {}), "Limit: 1,000 calls"},
        {"one call", quotaOf(1, 1, {}), "1 of 1 call left"},
        {"one call left", quotaOf({}, 1, {}), "1 call left"},
        {"a limit of one", quotaOf(1, {}, {}), "Limit: 1 call"},
        {"none left", quotaOf(1000, 0, 45), "0 of 1,000 calls left; resets in 45 s (14:18:45)"},
        {"millions", quotaOf(1234567, 1234566, {}), "1,234,566 of 1,234,567 calls left"},
        {"with a window", quotaOf(1000, 997, 720, {}, 3600),
         "997 of 1,000 calls left in this 1 h window; resets in 12 min (14:30:00)"},
        {"remaining with a window", quotaOf({}, 5, {}, {}, 90),
         "5 calls left in this 1 min 30 s window"},
        {"limit with a window", quotaOf(100, {}, {}, {}, 60), "Limit: 100 calls per 1 min"},
        {"reset only", quotaOf({}, {}, 45), "Resets in 45 s (14:18:45)"},
        {"a reset in the past", quotaOf({}, 3, -10), "3 calls left; resets now"},
        {"a reset at the reply's time", quotaOf({}, {}, 0), "Resets now"},
        {"retry only", quotaOf({}, {}, {}, 30), "Call again in 30 s (14:18:30)"},
        {"retry in the past", quotaOf({}, {}, {}, -30), "Call again now"},
        {"both", quotaOf(1000, 0, 30, 30),
         "0 of 1,000 calls left; resets in 30 s (14:18:30); Call again in 30 s (14:18:30)"},
        {"the largest count", quotaOf(18446744073709551615u, {}, {}),
         "Limit: 18,446,744,073,709,551,615 calls"},
    };
    for (const SentenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(quotaSentence(c.quota, at(kNow)), c.sentence);
    }
}

TEST_F(QuotaSentence, DurationsRoundUpAndNameTheDayWhenItIsAnother) {
    struct DurationCase {
        std::int64_t seconds;
        const char* sentence;
    };
    const DurationCase cases[] = {
        {1, "Resets in 1 s (14:18:01)"},
        {59, "Resets in 59 s (14:18:59)"},
        {60, "Resets in 1 min (14:19:00)"},
        {725, "Resets in 12 min 5 s (14:30:05)"},
        {3570, "Resets in 59 min 30 s (15:17:30)"},
        {3600, "Resets in 1 h (15:18:00)"},
        {7500, "Resets in 2 h 5 min (16:23:00)"},
        {7499, "Resets in 2 h 5 min (16:22:59)"},
        {34919, "Resets in 9 h 42 min (23:59:59)"},
        {34920, "Resets in 9 h 42 min (2026-12-20 00:00:00)"},
        {86399, "Resets in 24 h (2026-12-20 14:17:59)"},
        {86400, "Resets in 1 d (2026-12-20 14:18:00)"},
        {259200, "Resets in 3 d (2026-12-22 14:18:00)"},
        {259201, "Resets in 3 d 1 h (2026-12-22 14:18:01)"},
        {kCap, "Resets in 24,855 d 4 h (2095-01-06 17:32:08)"},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        expectText(quotaSentence(quotaOf({}, {}, c.seconds), at(kNow)), c.sentence);
    }
}

TEST_F(QuotaSentence, AReplyInTheMiddleOfASecondWaitsTheWholeSecond) {
    const Clock::time_point receivedAt = at(kNow) + std::chrono::milliseconds(500);
    expectText(quotaSentence(quotaOf({}, {}, {}, 30), receivedAt), "Call again in 30 s (14:18:30)");
}

TEST_F(QuotaSentence, ShowsLocalTime) {
    useZone("XYZ-2"); // two hours east of UTC, by the POSIX rule: no zone files needed
    const std::string sentence = quotaSentence(quotaOf(1000, 997, 720), at(kNow));
    useZone("UTC");
    expectText(sentence, "997 of 1,000 calls left; resets in 12 min (16:30:00)");
}

TEST_F(QuotaSentence, FromTheHeaderLines) {
    const Lines lines{"HTTP-ish: ignored", "X-RateLimit-Limit: 1000", "X-RateLimit-Remaining: 997",
                      "X-RateLimit-Reset: 1797690600", "Retry-After: 30"};
    expectText(quotaSentence(readQuota(lines, at(kNow)), at(kNow)),
               "997 of 1,000 calls left; resets in 12 min (14:30:00); "
               "Call again in 30 s (14:18:30)");
}

} // namespace
} // namespace halvo::net

// The history's bounds: how many calls it keeps, which replies it keeps whole, and that a call
// whose reply went keeps its summary and its rates.
#include "call_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace halvo::app {
namespace {

std::shared_ptr<const TCallRecord> recordWith(std::size_t bodyBytes, int status = 200) {
    auto record = std::make_shared<TCallRecord>();
    record->status = status;
    record->statusLine = status == 200 ? "HTTP/1.1 200 OK" : "HTTP/1.1 401 Unauthorized";
    if (bodyBytes > 0)
        record->body = std::make_shared<const std::string>(bodyBytes, 'x');
    return record;
}

halvo::rates::TRatesSeen ratesWith(const std::string& price) {
    halvo::rates::TRatesSeen rates;
    rates.rates.push_back({11, price});
    rates.changed = 1;
    return rates;
}

constexpr std::uint64_t kPlenty = std::uint64_t{1} << 50;

TEST(CallHistory, BoundsAreAHundredCallsAndAQuarterGigabyteOfReplies) {
    EXPECT_EQ(TCallHistory::kMaxCalls, 100u);
    EXPECT_EQ(TCallHistory::kReplyBudgetBytes, 268'435'456u);
}

TEST(CallHistory, KeepsTheLastHundredCallsNumberedFromTheFirst) {
    TCallHistory history;
    for (int i = 0; i < 101; ++i)
        history.add(recordWith(10), {}, -1, kPlenty);
    ASSERT_EQ(history.entries().size(), 100u);
    EXPECT_EQ(history.entries().front().number, 2);
    EXPECT_EQ(history.latest().number, 101);
    EXPECT_EQ(history.find(1), nullptr);
    ASSERT_NE(history.find(2), nullptr);
    EXPECT_EQ(history.find(2)->number, 2);
    EXPECT_EQ(history.find(57)->number, 57);
    EXPECT_EQ(history.find(102), nullptr);
    // The forgotten call's reply is no longer counted.
    EXPECT_EQ(history.keptBytes(), 1000u);
}

TEST(CallHistory, OverTheBudgetTheOldestRepliesGoFirstAndTheirSummariesStay) {
    TCallHistory history(100, 1000);
    history.add(recordWith(400), ratesWith("589,500"), 17, kPlenty);
    history.add(recordWith(400), ratesWith("590,000"), 17, kPlenty);
    history.add(recordWith(0, 401), {}, -1, kPlenty); // no body: nothing to let go
    EXPECT_EQ(history.keptBytes(), 800u);
    history.add(recordWith(300), ratesWith("590,500"), 16, kPlenty);

    const auto& entries = history.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].replyDropped);
    EXPECT_EQ(entries[0].record->body, nullptr);
    EXPECT_EQ(entries[0].keptBytes, 0u);
    // Its summary and rates are what they were.
    EXPECT_EQ(entries[0].size, 400u);
    EXPECT_EQ(entries[0].rows, 17);
    EXPECT_EQ(entries[0].record->status, 200);
    EXPECT_EQ(entries[0].record->statusLine, "HTTP/1.1 200 OK");
    ASSERT_EQ(entries[0].rates.rates.size(), 1u);
    EXPECT_EQ(entries[0].rates.rates[0].price, "589,500");
    EXPECT_EQ(entries[0].rates.changed, 1);

    EXPECT_FALSE(entries[1].replyDropped);
    EXPECT_NE(entries[1].record->body, nullptr);
    EXPECT_FALSE(entries[2].replyDropped);
    EXPECT_FALSE(entries[3].replyDropped);
    EXPECT_EQ(history.keptBytes(), 700u);
}

TEST(CallHistory, AReplyLargerThanTheWholeBudgetGoesItselfNotTheOlderOnes) {
    TCallHistory history(100, 1000);
    history.add(recordWith(300), {}, -1, kPlenty);
    history.add(recordWith(1001), {}, -1, kPlenty);
    EXPECT_FALSE(history.entries()[0].replyDropped);
    EXPECT_TRUE(history.entries()[1].replyDropped);
    EXPECT_EQ(history.entries()[1].size, 1001u);
    EXPECT_EQ(history.keptBytes(), 300u);
}

TEST(CallHistory, RepliesTakeAtMostATenthOfWhatTheComputerCouldSpareWithoutThem) {
    struct Case {
        const char* name;
        std::uint64_t spare; // read with the kept replies resident
        bool earlierKept;
        bool newKept;
    };
    // 200 bytes kept, 150 come: 350 fit in a tenth of 3,300 + 200, not in one of 3,000 + 200;
    // 150 alone fit in a tenth of 1,300 + 200 (the older reply goes), not in one of 1,200 + 200.
    const Case cases[] = {
        {"room for both", 3300, true, true},
        {"room for the new one only", 3000, false, true},
        {"just room for the new one", 1300, false, true},
        {"room for neither", 1200, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCallHistory history(100, std::uint64_t{1} << 40);
        history.add(recordWith(200), {}, -1, kPlenty);
        history.add(recordWith(150), {}, -1, c.spare);
        EXPECT_EQ(!history.entries()[0].replyDropped, c.earlierKept);
        EXPECT_EQ(!history.entries()[1].replyDropped, c.newKept);
        EXPECT_EQ(history.keptBytes(), (c.earlierKept ? 200u : 0u) + (c.newKept ? 150u : 0u));
    }
}

TEST(CallHistory, ANewReplysParseGetsTheRoomItWouldHaveHadOldestRepliesFirst) {
    TCallHistory history;
    for (int i = 0; i < 3; ++i)
        history.add(recordWith(100), {}, -1, kPlenty);
    // A 50-byte reply may need 500 bytes: with 500 spare nothing goes.
    EXPECT_EQ(history.makeRoomFor(50, 500), 0u);
    EXPECT_EQ(history.keptBytes(), 300u);
    // With 301 spare, 199 are missing: two replies go, the oldest.
    EXPECT_EQ(history.makeRoomFor(50, 301), 200u);
    EXPECT_TRUE(history.entries()[0].replyDropped);
    EXPECT_TRUE(history.entries()[1].replyDropped);
    EXPECT_FALSE(history.entries()[2].replyDropped);
    // More than everything kept: all of it goes, and no more can.
    EXPECT_EQ(history.makeRoomFor(1000, 0), 100u);
    EXPECT_EQ(history.keptBytes(), 0u);
    EXPECT_EQ(history.makeRoomFor(1000, 0), 0u);
}

TEST(CallHistory, BesideANewReplysParseItsOwnRepliesTakeAnEighthOfItAtMost) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::uint64_t replyBytes;
        int goFromOldest; // of four replies of 2 MiB each, how many go
    };
    const Case cases[] = {
        {"a small reply: 4 MiB may stay", 5000, 2},
        {"a 48 MiB reply: 6 MiB may stay", 48 * kMiB, 1},
        {"a 20 MiB reply: its eighth under the least, 4 MiB may stay", 20 * kMiB, 2},
        {"a 64 MiB reply: all may stay", 64 * kMiB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCallHistory history;
        for (int i = 0; i < 4; ++i)
            history.add(recordWith(2 * kMiB), {}, -1, kPlenty);
        EXPECT_EQ(history.makeRoomFor(c.replyBytes, kPlenty),
                  static_cast<std::uint64_t>(c.goFromOldest) * 2 * kMiB);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(history.entries()[static_cast<std::size_t>(i)].replyDropped,
                      i < c.goFromOldest)
                << i;
    }
}

TEST(CallHistory, AnErrorReplysBodyCountsAsReceivedAndAsShownAndGoesWhole) {
    auto record = std::make_shared<TCallRecord>();
    record->status = 401;
    halvo::net::RequestReport request;
    request.statusLine = "HTTP/1.1 401 Unauthorized";
    request.body = std::string(600, 'e');
    record->report.requests.push_back(request);
    record->body = std::make_shared<const std::string>(600, 'e');
    record->receivedBody = std::make_shared<const std::string>(500, 'r');
    EXPECT_EQ(TCallHistory::replyBytesOf(*record), 1700u);

    TCallHistory history(100, 1000);
    history.add(record, {}, -1, kPlenty);
    const TCallEntry& entry = history.latest();
    EXPECT_TRUE(entry.replyDropped);
    EXPECT_EQ(entry.size, 600u);
    EXPECT_EQ(entry.record->body, nullptr);
    EXPECT_EQ(entry.record->receivedBody, nullptr);
    ASSERT_EQ(entry.record->report.requests.size(), 1u);
    EXPECT_TRUE(entry.record->report.requests[0].body.empty());
    EXPECT_EQ(entry.record->report.requests[0].statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(TCallHistory::replyBytesOf(*entry.record), 0u);
    // The record it was given is not changed: the main window may still show it.
    EXPECT_EQ(record->report.requests[0].body.size(), 600u);
}

} // namespace
} // namespace halvo::app

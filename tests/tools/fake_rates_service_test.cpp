#include "fake_rates_service.h"

#include "rates_reply.h"

#include "jsonview/json_value.h"

#include <gtest/gtest.h>

namespace halvo::fake {
namespace {

TEST(AnswerForTest, TokenChoosesTheScenario) {
    struct Case {
        const char* name;
        const char* target;
        int status;
        const char* location;
        bool json;
    };
    const Case cases[] = {
        {"demo", "/apijsonv2.php?token=demo", 200, "", true},
        {"noToken", "/apijsonv2.php", 200, "", true},
        {"notFound", "/apijsonv2.php?token=status-404", 404, "", false},
        {"noContent", "/apijsonv2.php?token=status-204", 204, "", false},
        {"statusOutOfRange", "/apijsonv2.php?token=status-99", 200, "", true},
        {"redirect", "/apijsonv2.php?token=redirect-3", 302, "/apijsonv2.php?token=redirect-2", false},
        {"redirectDone", "/apijsonv2.php?token=redirect-0", 200, "", true},
        {"html", "/apijsonv2.php?token=html", 200, "", false},
        {"array", "/apijsonv2.php?token=array", 200, "", true},
        {"empty", "/apijsonv2.php?token=empty", 200, "", false},
        {"records", "/apijsonv2.php?token=size-5000", 200, "", true},
        {"numbers", "/apijsonv2.php?token=numbers-5000", 200, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = AnswerFor(c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.location, c.location);
        EXPECT_EQ(TJSONObject::ParseJSONValue(answer.body) != nullptr, c.json);
    }
    EXPECT_EQ(AnswerFor("/apijsonv2.php?token=slow-250").delayMs, 250u);
    EXPECT_TRUE(AnswerFor("/apijsonv2.php?token=status-204").body.empty());
}

TEST(RatesReplyTest, GeneratedRepliesComeNearTheirSize) {
    for (std::size_t bytes : {1'000u, 100'000u, 1'000'000u}) {
        SCOPED_TRACE(bytes);
        for (const std::string& reply : {RecordReply(bytes), NumberReply(bytes)}) {
            EXPECT_GE(reply.size(), bytes * 9 / 10);
            EXPECT_LE(reply.size(), bytes + 400);
        }
    }
}

} // namespace
} // namespace halvo::fake

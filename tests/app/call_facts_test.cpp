#include "call_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvo::app {
namespace {

TEST(CallFacts, ContentTypeSplitsIntoMediaTypeAndCharset) {
    struct Case {
        const char* name;
        const char* value;
        const char* mediaType;
        const char* charset;
    };
    const Case cases[] = {
        {"bare", "application/json", "application/json", ""},
        {"charset", "application/json; charset=utf-8", "application/json", "utf-8"},
        {"quoted, spaced, any case", "text/plain ;  CharSet = \"ISO-8859-1\" ", "text/plain",
         "ISO-8859-1"},
        {"other parameters first", "text/html; q=1; charset=windows-1256", "text/html",
         "windows-1256"},
        {"a lone quote kept", "text/plain; charset=\"", "text/plain", "\""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContentType split = splitContentType(c.value);
        EXPECT_EQ(split.mediaType, c.mediaType);
        EXPECT_EQ(split.charset, c.charset);
    }
}

TEST(CallFacts, HeaderValueIsTheLastOfItsNameInAnyCase) {
    net::RequestReport request;
    request.headerLines = {"content-type: text/plain", "Set-Cookie: a=1",
                           "CONTENT-TYPE:\t application/json ", "Broken line"};
    EXPECT_EQ(headerValue(request, "Content-Type").value_or("none"), "application/json");
    EXPECT_EQ(headerValue(request, "set-cookie").value_or("none"), "a=1");
    EXPECT_FALSE(headerValue(request, "Retry-After").has_value());
    EXPECT_FALSE(headerValue(request, "Broken line").has_value());
}

TEST(CallFacts, DurationAndBytesCoverEveryRequest) {
    net::CallReport report;
    EXPECT_EQ(callDuration(report).count(), 0);
    EXPECT_EQ(bytesOnTheWire(report), 0u);
    report.requests.resize(2);
    report.requests[0].total = net::Milliseconds(40);
    report.requests[0].receivedBytes = 120;
    report.requests[1].start = net::Milliseconds(41.5);
    report.requests[1].total = net::Milliseconds(10);
    report.requests[1].receivedBytes = 3000;
    EXPECT_DOUBLE_EQ(callDuration(report).count(), 51.5);
    EXPECT_EQ(bytesOnTheWire(report), 3120u);

    struct Case {
        double ms;
        const char* text;
    };
    const Case cases[] = {{0, "0.0 ms"},
                          {56.74, "56.7 ms"},
                          {999.9, "999.9 ms"},
                          {1000, "1.00 s"},
                          {12345, "12.35 s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(durationText(net::Milliseconds(c.ms)), c.text);
    }
}

TEST(CallFacts, SentTokenIsReadFromTheFirstRequestLine) {
    net::CallReport report;
    EXPECT_EQ(sentToken(report), "");
    report.requests.resize(2);
    report.requests[0].requestBytes = "GET /api?x=1&token=Ab%2B9 HTTP/1.1\r\nHost: h\r\n\r\n";
    report.requests[1].requestBytes = "GET /moved?token=other HTTP/1.1\r\n\r\n";
    EXPECT_EQ(sentToken(report), "Ab%2B9");
    report.requests[0].requestBytes = "GET /api HTTP/1.1\r\n\r\n";
    EXPECT_EQ(sentToken(report), "");
}

TEST(CallFacts, OutcomeCarriesTheRecordsFacts) {
    TCallRecord record;
    record.stopped = true;
    record.verdict.kind = ReplyVerdict::Kind::NotObject;
    record.report.requests.resize(1);
    record.report.requests[0].status = 429;
    const CallOutcome outcome = outcomeOf(record);
    EXPECT_EQ(outcome.report, &record.report);
    EXPECT_EQ(outcome.status, 429);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.verdict.kind, ReplyVerdict::Kind::NotObject);
}

} // namespace
} // namespace halvo::app

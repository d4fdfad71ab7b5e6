/*
 * Checks the fake rates service at two levels. The pure functions are called directly: answerFor
 * turns a request target into status, body, redirect location and delay, and the reply generators
 * build bodies of about a wanted size. The last test then sends one real HTTPS request over
 * loopback to a running service and compares what the client got, what the service reported and
 * what answerFor gives for the same target.
 */
#include "halvo/fake_service/fake_rates_service.h"

#include "halvo/fake_service/rates_reply.h"

#include "halvo/json/json_value.h"
#include "halvo/testkit/test_pki.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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
    // A status outside the accepted range, such as 99, falls back to the normal JSON reply.
    // Redirects count down: redirect-3 points to redirect-2, and redirect-0 answers with 200, so a
    // chain always comes to an end.
    const Case cases[] = {
        {"demo", "/apijsonv2.php?token=demo", 200, "", true},
        {"noToken", "/apijsonv2.php", 200, "", true},
        {"notFound", "/apijsonv2.php?token=status-404", 404, "", false},
        {"noContent", "/apijsonv2.php?token=status-204", 204, "", false},
        {"statusOutOfRange", "/apijsonv2.php?token=status-99", 200, "", true},
        {"redirect", "/apijsonv2.php?token=redirect-3", 302, "/apijsonv2.php?token=redirect-2",
         false},
        {"redirectDone", "/apijsonv2.php?token=redirect-0", 200, "", true},
        {"html", "/apijsonv2.php?token=html", 200, "", false},
        {"array", "/apijsonv2.php?token=array", 200, "", true},
        {"empty", "/apijsonv2.php?token=empty", 200, "", false},
        {"records", "/apijsonv2.php?token=size-5000", 200, "", true},
        {"numbers", "/apijsonv2.php?token=numbers-5000", 200, "", true},
        {"ratesLike", "/apijsonv2.php?token=rates-5000", 200, "", true},
        {"markup", "/apijsonv2.php?token=markup", 200, "", true},
        {"nulAfter", "/apijsonv2.php?token=nul-after", 200, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = answerFor(c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.location, c.location);
        // The parser gives null for a body that is not JSON, so the html, empty and nul-after rows
        // expect false although their status is 200. An array counts as JSON as well.
        EXPECT_EQ(TJSONObject::ParseJSONValue(answer.body) != nullptr, c.json);
    }
    EXPECT_EQ(answerFor("/apijsonv2.php?token=slow-250").delayMs, 250u);
    // HTTP allows no body in a 204 reply.
    EXPECT_TRUE(answerFor("/apijsonv2.php?token=status-204").body.empty());
}

TEST(RatesReplyTest, GeneratedRepliesComeNearTheirSize) {
    for (std::size_t bytes : {1'000u, 100'000u, 1'000'000u}) {
        SCOPED_TRACE(bytes);
        for (const std::string& reply :
             {recordReply(bytes), numberReply(bytes), ratesLikeReply(bytes)}) {
            // The lower limit grows with the size while the upper one is a fixed margin: 1,000
            // bytes may become 900 to 1,400, and 1,000,000 may become 900,000 to 1,000,400.
            EXPECT_GE(reply.size(), bytes * 9 / 10);
            EXPECT_LE(reply.size(), bytes + 400);
        }
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one byte after the last hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(RatesReplyTest, RatesLikeReplyCarriesTitlesAndNestedObjects) {
    const std::string reply = ratesLikeReply(20'000);
    const std::size_t items = occurrences(reply, "{\"slug\":\"");
    // About 128 bytes an item: 20 MB give about 156,000, near the live reply's 159,000.
    EXPECT_GE(items, 20'000u / 140);
    // With integer division the limits for 20,000 bytes are 142 and 181 items.
    EXPECT_LE(items, 20'000u / 110);
    // With start position 0, rfind can match only at the very beginning, so this tests a prefix
    // without scanning the reply. The total that is written there must equal the items actually
    // counted.
    EXPECT_EQ(reply.rfind("{\"total\":" + std::to_string(items) + ",\"items\":[", 0), 0u);
    // As many nested objects as items.
    EXPECT_EQ(occurrences(reply, ",\"ch\":{\"v\":"), items);
    EXPECT_NE(reply.find("{\"slug\":\"usd\",\"title\":\"دلار آمریکا\",\"p\":\""),
              std::string::npos);
    EXPECT_NE(reply.find("{\"slug\":\"btc\","), std::string::npos);
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string fetch(std::uint16_t port, const std::string& target, const std::string& caFile) {
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    // The test authority has to be loaded before the handshake, because with verify_peer a
    // certificate that does not chain to it makes the handshake fail.
    tls.load_verify_file(caFile);
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    // TCP has to be connected before TLS can shake hands over it. These calls throw on error,
    // which ends the test as failed.
    stream.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    stream.handshake(asio::ssl::stream_base::client);
    // The number 11 is Beast's way of writing HTTP/1.1.
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    // One request a connection, so the service is told not to wait for another.
    request.keep_alive(false);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response.body();
}

TEST(FakeRatesServiceTest, TellsWhenAReplyIsOut) {
    testkit::TestPki pki;
    const testkit::CertFiles cert = pki.issue("service");
    FakeRatesService service(
        {testkit::readTextFile(cert.certFile), testkit::readTextFile(cert.keyFile)});
    std::mutex mutex;
    std::condition_variable changed;
    std::string servedTarget;
    // Zero means that nothing has been reported yet; no real status has that value.
    int servedStatus = 0;
    std::size_t servedBytes = 0;
    // Set before the request goes out, or the report could be missed. The three values change
    // under one lock, so the waiting test never sees a mix of old and new.
    service.onServed([&](const std::string& target, int status, std::size_t bytes) {
        const std::lock_guard lock(mutex);
        servedTarget = target;
        servedStatus = status;
        servedBytes = bytes;
        changed.notify_all();
    });

    const std::string target = "/apijsonv2.php?token=rates-3000";
    const std::string body = fetch(service.port(), target, pki.caFile());

    // The client can hold the whole reply a moment before the serving thread reports it.
    std::unique_lock lock(mutex);
    // The predicate makes the wait right even if the report came before it began, and it ignores
    // wake-ups without a report. After ten seconds without one the test stops here instead of
    // hanging.
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return servedStatus != 0; }));
    EXPECT_EQ(servedTarget, target);
    EXPECT_EQ(servedStatus, 200);
    // The reported size is that of the body alone, without the header.
    EXPECT_EQ(servedBytes, body.size());
    // The body is generated afresh here, so this also needs equal targets to give equal bytes each
    // time.
    EXPECT_EQ(body, answerFor(target).body);
}

} // namespace
} // namespace halvo::fake

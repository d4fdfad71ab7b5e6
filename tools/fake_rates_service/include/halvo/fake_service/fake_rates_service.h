// A local HTTPS rates service on 127.0.0.1, for the end-to-end tests and for trying the tool
// without a bought token. The token chooses what it answers:
//
//   status-<code>      a reply with that status and a short body (404, 500, 204, ...)
//   redirect-<n>       n redirects (302, relative Location) and then the normal reply
//   html               an HTML page with status 200
//   array              a JSON array with status 200
//   string             a lone JSON string with status 200
//   empty              status 200 with an empty body
//   nbsp               an object with a no-break space between two tokens
//   slow-<ms>          the normal reply after a pause of <ms> milliseconds (at most 60 s)
//   size-<bytes>       a record-like reply of about <bytes> bytes
//   numbers-<bytes>    a number-heavy reply of about <bytes> bytes
//   rates-<bytes>      a reply shaped like the live one (Persian titles, nested objects) of about
//                      <bytes> bytes
//   markup             the normal reply's shape with markup in names and values and a price
//                      holding bidirectional controls: text that must be shown as it is
//   nul-after          an object followed by NUL bytes: the check takes it, the reader does not
//   anything else      the normal reply: "total", "items" with every catalogued slug and a few
//                      unknown ones, prices as strings, Persian update times
//
// Why a server of its own beside the tests' scripted one (tools/testkit/scripted_server.h):
// the program, curl and the benchmarks call it as they would call the real service, in any
// order and several at once, for hours, choosing the reply by the URL they were given; so it
// reads requests as HTTP (Boost.Beast) and answers by their target, keeps connections alive
// and serves each on a thread of its own. The scripted server knows no HTTP and serves one
// connection at a time, so that a test fixes every byte sent, malformed ones included.
//
// Error contract: the constructor throws std::system_error when it cannot listen or when the
// certificate or key is not usable; serving never throws (a broken connection is dropped).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace halvo::fake {

struct ServiceIdentity {
    std::string certificateChainPem; // the server's certificate, then any intermediates
    std::string privateKeyPem;
};

class FakeRatesService {
public:
    // port 0 picks a free port.
    explicit FakeRatesService(const ServiceIdentity& identity, std::uint16_t port = 0);
    ~FakeRatesService();
    FakeRatesService(const FakeRatesService&) = delete;
    FakeRatesService& operator=(const FakeRatesService&) = delete;

    std::uint16_t port() const;
    std::size_t requestsServed() const;
    // The request target of the last request received, exactly as it came.
    std::string lastTarget() const;

    // Called from a serving thread once a reply's last byte is handed to the socket, so that a
    // watcher outside the client knows when the client has everything. Set it before the first
    // request; it must not throw.
    using ServedHandler =
        std::function<void(const std::string& target, int status, std::size_t bodyBytes)>;
    void onServed(ServedHandler handler);

    // Stops listening and ends every open connection; the destructor calls it.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The answer for one request target, as the service sends it: status, content type and body,
// and for redirects the location. Exposed so that tests can state what the tool must show.
struct Answer {
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::string location;
    std::uint32_t delayMs = 0;
};
Answer answerFor(const std::string& target);

// The tokens above, one line each ("  demo   a realistic reply: ..."), as the service prints them
// when it starts and for --tokens: the one list of them that scripts and the README point to.
std::string tokenGuide();

} // namespace halvo::fake

// The client's reading of replies, over arbitrary bytes sent by a local server: status line,
// headers, interim replies, body framing (length, chunked, until close), redirects with their
// Location resolution and the call's cookies, then the mapping to the user-visible results
// (the body decoded by its charset, or the error message and text).
//
// The whole client, connections and redirects included, so the bytes come over a loopback TCP
// connection (plain http); fuzz_reply_reader covers the reading alone, from memory and much
// faster. Every connection of a call, redirects included, gets the same bytes; a relative Location
// therefore loops until the redirect limit. Names other than 127.0.0.1 and localhost do not resolve
// (loopback_resolver.cpp). The server is the tests' scripted one (tools/testkit), serving every
// connection with the current input: it keeps no record of the requests (a run makes millions),
// answers a TLS client hello at once (an https Location to its own port) and closes only after
// the client has, so that every reply arrives whole.
#include "http_client.h"

#include "body_decoder.h"
#include "halvo/testkit/scripted_server.h"
#include "halvo/text/utf.h"
#include "net_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Lives until the process ends: libFuzzer leaves without running destructors of its own.
halvo::testkit::ScriptedServer& server() {
    static auto* s = [] {
        halvo::testkit::ServerOptions options;
        options.recordRequests = false;
        options.answerAnyGreeting = true;
        return new halvo::testkit::ScriptedServer(std::vector<halvo::testkit::ConnectionScript>{},
                                                  std::move(options));
    }();
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server().serveLaterConnectionsWith({std::string(reinterpret_cast<const char*>(data), size),
                                        halvo::testkit::ConnectionScript::End::Linger});
    halvo::net::CallOptions options;
    // The server answers at once; a wait this long means the client hangs.
    options.connectTimeout = std::chrono::seconds(5);
    options.idleTimeout = std::chrono::seconds(5);
    halvo::net::HttpClient client(options);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server().port()) + "/apijsonv2.php?token=demo";
    const halvo::net::HttpOutcome outcome = client.get(url);

    if (outcome.error) {
        const std::string message = halvo::net::errorMessage(*outcome.error);
        // The window shows it as the client hands it over: well-formed UTF-8.
        if (!halvo::text::isWellFormedUtf8(
                halvo::text::repairedUtf8(halvo::net::errorText(message, 0))))
            __builtin_trap();
    } else {
        // An accepted reply is a 2xx, or the redirect that hit the limit; a reply of any status
        // but 201 that carries a Location counts as a redirect.
        if (outcome.status / 100 != 2 && outcome.redirects != 15)
            __builtin_trap();
        if (!halvo::text::isWellFormedUtf8(
                halvo::net::decodeBody(outcome.body, outcome.contentType)))
            __builtin_trap();
    }
    if (outcome.redirects < 0 || outcome.redirects > 15)
        __builtin_trap();
    return 0;
}

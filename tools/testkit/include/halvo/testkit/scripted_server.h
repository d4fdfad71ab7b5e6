// A local server for client tests: listens on 127.0.0.1 on an ephemeral port, plain TCP or
// TLS, on its own thread. Each accepted connection, in order, follows its own script: read the
// request head (recorded byte for byte), send the script's bytes, then close, stall or reset.
// The reply fuzzer serves every connection with one script swapped between its inputs.
//
// Why a server of its own beside the local rates service (tools/fake_rates_service): a test
// must say every byte a server sends and when it stops, a broken reply as well as a good one,
// so this server understands no HTTP at all and serves one connection at a time, in the order
// the scripts say; the rates service answers requests by their target as a real service would
// (HTTP framing, keep-alive, many clients at once) for the tests of the whole window and for
// people, who never script bytes.
//
// Error contract: the constructor throws std::runtime_error when it cannot listen or load the
// TLS identity. Failures on a connection (a client that gives up, a refused handshake) only end
// that connection. The destructor stops the thread, whatever state it is in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::testkit {

struct ConnectionScript {
    enum class End {
        Close, // orderly close (with TLS close_notify)
        Stall, // keep the connection open until the client closes it or the server stops
        Reset, // abortive close: the client sees a connection reset
        Flood, // send ServerOptions::flood over and over until the client or the server stops
        // Close the sending side as Close does, then wait for the client to close: a close with
        // bytes of the client's still unread would reset the connection and could cut short
        // what the client has not read yet.
        Linger,
    };
    std::string reply; // sent once the request head has arrived
    End end = End::Close;
    // When set, the reply goes out one byte at a time with this pause after each byte, as a
    // server that trickles its reply would send it.
    std::chrono::milliseconds pause{0};
    // Under a pause: the bytes sent between two pauses, and how many of the reply's first bytes
    // (its head, say) go out at once before the pacing starts.
    std::size_t piece = 1;
    std::size_t atOnce = 0;
};

struct TlsIdentity {
    std::string certFile;
    std::string keyFile;
};

struct ServerOptions {
    ServerOptions(std::optional<TlsIdentity> identity = {}, bool repeatLast = false)
        : tls(std::move(identity)), repeatLastScript(repeatLast) {}

    std::optional<TlsIdentity> tls; // plain TCP when empty
    bool repeatLastScript = false;  // serve any number of further connections with the last script
    // The highest TLS version offered, as an OpenSSL *_VERSION constant; 0: the library's highest.
    int maxTlsVersion = 0;
    // Security level 0, so that the server can use and offer what a careful client refuses
    // (small keys, old protocol versions).
    bool weakTls = false;
    // What a script ending in Flood sends again and again.
    std::string flood;
    // false: requests() and serverNames() stay empty, for a server that takes connections
    // without end (a fuzzer's), whose record would only grow.
    bool recordRequests = true;
    // A client whose first bytes do not begin a GET (a TLS client hello to a plain server,
    // which never ends in an empty line) gets the reply at once instead of waiting for a head.
    bool answerAnyGreeting = false;
};

class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<ConnectionScript> scripts, ServerOptions options = {});
    // For scripts that must name the server's own port (a redirect to itself under another
    // host name): makeScripts is called once the port is known, before any connection.
    using ScriptMaker = std::function<std::vector<ConnectionScript>(std::uint16_t port)>;
    ScriptedServer(const ScriptMaker& makeScripts, ServerOptions options = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const;

    // Every connection accepted after this call follows script, in place of the scripts given
    // at construction; a later call replaces it in turn. Connections already accepted keep
    // theirs.
    void serveLaterConnectionsWith(ConnectionScript script);

    // "<scheme>://<host>:<port><target>", the scheme following the server's kind.
    std::string url(std::string_view host, std::string_view target = "/") const;

    // The request heads received so far, up to and including the empty line, one per
    // connection that got that far. A head is recorded before the script's reply is sent.
    std::vector<std::string> requests() const;

    // The server name indication of each TLS connection whose client hello arrived, in order;
    // an empty string for a hello without one.
    std::vector<std::string> serverNames() const;

    // Bytes written to clients so far, all connections together.
    std::uint64_t bytesSent() const;

private:
    struct State;
    std::unique_ptr<State> FState;
};

} // namespace halvo::testkit

// A plain TCP server on 127.0.0.1 for the reply fuzzer: on every connection it reads the
// request head, sends the current reply bytes exactly as given, closes its sending side and
// waits for the client to close. The reply is swapped between fuzz inputs; a connection takes
// the reply that is current when it is accepted.
//
// Error contract: the constructor throws std::runtime_error when it cannot listen. A
// connection that fails only ends that connection. The server lives until the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace halvo::fuzz {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const;
    void setReply(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> FState;
};

} // namespace halvo::fuzz

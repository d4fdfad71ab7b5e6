#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace halvo::fuzz {
namespace {

// Longest wait for a client that stops sending or never closes: a TLS client hello, which
// never ends in an empty line, or a client that gave up without closing.
constexpr int kQuietMs = 2000;

bool waitReadable(int fd) {
    pollfd one{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&one, 1, kQuietMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

} // namespace

struct LoopbackServer::State {
    int listenFd = -1;
    std::uint16_t port = 0;
    std::mutex mutex;
    std::string reply; // guarded by mutex
    std::thread thread;

    void run() {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            std::string bytes;
            {
                std::lock_guard lock(mutex);
                bytes = reply;
            }
            serve(fd, bytes);
            ::close(fd);
        }
    }

    static void serve(int fd, std::string_view bytes) {
        std::string head;
        char chunk[4096];
        // Anything that is not a plain GET (a TLS hello after an https redirect) gets the reply
        // as soon as it has said something.
        while (head.find("\r\n\r\n") == std::string::npos &&
               (head.empty() || head.starts_with("GET ")) && waitReadable(fd)) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            head.append(chunk, static_cast<std::size_t>(n));
        }
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        ::shutdown(fd, SHUT_WR);
        // Closing before the client has read everything could turn into a reset; wait for its
        // close instead, so that every reply arrives whole.
        while (waitReadable(fd) && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
        }
    }
};

LoopbackServer::LoopbackServer() : FState(std::make_unique<State>()) {
    State& s = *FState;
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s.listenFd < 0 ||
        ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listenFd, 16) != 0 ||
        ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    s.port = ntohs(address.sin_port);
    s.thread = std::thread([&s] { s.run(); });
}

LoopbackServer::~LoopbackServer() {
    State& s = *FState;
    // Wakes the blocked accept, which then fails and ends the thread.
    ::shutdown(s.listenFd, SHUT_RDWR);
    s.thread.join();
    ::close(s.listenFd);
}

std::uint16_t LoopbackServer::port() const {
    return FState->port;
}

void LoopbackServer::setReply(std::string_view bytes) {
    std::lock_guard lock(FState->mutex);
    FState->reply.assign(bytes);
}

} // namespace halvo::fuzz

/*
 * Listens on the loopback address and plays scripted bytes to one client at a time on a single
 * background thread. The constructor prepares TLS, the socket, the port and the scripts before
 * starting that thread, which then reads them without a lock. What changes later is shared through
 * State under its mutex, apart from the atomic byte counter. Blocking waits have two ways out at
 * shutdown: an eventfd that wakes every poll, and a shutdown of the current connection that ends a
 * blocked handshake, read or write. The destructor uses both before it joins the thread.
 */
#include "halvo/testkit/scripted_server.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace halvo::testkit {
namespace {

// A throw during construction destroys State, which releases whatever had been opened so far.
void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("scripted server: ") + what + " failed");
    }
}

// One accepted connection, plain or TLS.
struct Peer {
    // Borrowed, like ssl: run() closes the descriptor and serve() frees the TLS object.
    int fd = -1;
    SSL* ssl = nullptr;
    std::atomic<std::uint64_t>* sentTotal = nullptr;

    // OpenSSL can hold decrypted bytes that poll no longer sees on the socket. If a record carries
    // 5000 bytes and 4096 are read, 904 wait here, and polling first could block forever.
    bool hasBuffered() const { return ssl != nullptr && SSL_pending(ssl) > 0; }

    // Bytes read, 0 at the end of the stream or on failure.
    std::size_t read(char* data, std::size_t size) const {
        if (ssl != nullptr) {
            const int n = SSL_read(ssl, data, static_cast<int>(size));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        const ssize_t n = ::recv(fd, data, size, 0);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // Repeats until everything is written, since one send may take only part of the data. Empty
    // data succeeds without a write.
    bool writeAll(std::string_view data) const {
        while (!data.empty()) {
            std::size_t sent = 0;
            if (ssl != nullptr) {
                const int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
                if (n <= 0) {
                    return false;
                }
                sent = static_cast<std::size_t>(n);
            } else {
                // MSG_NOSIGNAL turns a write to a departed client into an error return instead of
                // a signal.
                const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    return false;
                }
                sent = static_cast<std::size_t>(n);
            }
            // The counter advances with each partial write, so bytes sent before a failure still
            // count.
            data.remove_prefix(sent);
            *sentTotal += sent;
        }
        return true;
    }
};

} // namespace

struct ScriptedServer::State {
    std::vector<ConnectionScript> scripts;
    ServerOptions options;
    SSL_CTX* tls = nullptr;
    int listenFd = -1;
    // Written once, at shutdown, and never read back, so it stays readable and every later poll
    // returns at once too.
    int wakeFd = -1;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    std::vector<std::string> requests;                   // guarded by mutex
    std::vector<std::string> serverNames;                // guarded by mutex
    std::shared_ptr<const ConnectionScript> laterScript; // guarded by mutex
    std::atomic<std::uint64_t> bytesSent{0};
    // The connection the destructor may have to interrupt, or -1 when there is none.
    int connectionFd = -1; // guarded by mutex
    bool stopping = false; // guarded by mutex
    std::thread thread;

    // Runs after the thread has been joined, or when construction failed before it started.
    // Descriptors still at -1 were never opened, and SSL_CTX_free accepts null.
    ~State() {
        if (listenFd >= 0) {
            ::close(listenFd);
        }
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
        SSL_CTX_free(tls);
    }

    // Waits until fd has data; false once the server is stopping.
    bool waitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // Stopping wins when both descriptors are ready. A hang-up or error on fd also counts
            // as readable, and the read that follows then reports it.
            return ready > 0 && (fds[1].revents & POLLIN) == 0;
        }
    }

    // Waits for the given time; false when the server began stopping meanwhile.
    bool pauseFor(std::chrono::milliseconds pause) const {
        pollfd wake{wakeFd, POLLIN, 0};
        // A fixed deadline: a poll interrupted by a signal resumes with the time left, not the
        // full pause.
        const auto end = std::chrono::steady_clock::now() + pause;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            // The cast drops fractions of a millisecond, so with 0.4 ms left the pause is over.
            if (left.count() <= 0) {
                return !isStopping();
            }
            const int ready = ::poll(&wake, 1, static_cast<int>(left.count()));
            if (ready > 0) {
                return false;
            }
        }
    }

    // The reply at once, or piece by piece with the script's pause after each piece, until the
    // client goes away or the server stops.
    void sendReply(const Peer& peer, const ConnectionScript& script) const {
        // A failed write is not reported to serve(), which still carries out the script's end.
        if (script.pause.count() <= 0) {
            peer.writeAll(script.reply);
            return;
        }
        const std::string_view reply = script.reply;
        const std::size_t first = std::min(script.atOnce, reply.size());
        if (first > 0 && !peer.writeAll(reply.substr(0, first))) {
            return;
        }
        // A piece of 0 would never advance the loop below.
        const std::size_t piece = std::max<std::size_t>(script.piece, 1);
        // With a reply of 10 bytes, atOnce 4 and piece 3, bytes 0-3 go out, then 4-6 and 7-9 with
        // a pause after each of those two. substr shortens a last piece that runs past the end.
        for (std::size_t i = first; i < reply.size(); i += piece) {
            if (!peer.writeAll(reply.substr(i, piece)) || !pauseFor(script.pause)) {
                return;
            }
        }
    }

    bool isStopping() const {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Called during each TLS client hello, whether or not the handshake then succeeds.
    static int recordServerName(SSL* ssl, int*, void* arg) {
        auto* self = static_cast<State*>(arg);
        if (!self->options.recordRequests) {
            return SSL_TLSEXT_ERR_OK;
        }
        // Null when the client named no host. The text belongs to the TLS object, so it is copied
        // into the list.
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard lock(self->mutex);
        self->serverNames.emplace_back(name != nullptr ? name : "");
        return SSL_TLSEXT_ERR_OK;
    }

    // With two scripts, index 2 gets the second one again under repeatLastScript, else null, and
    // run() closes that connection unanswered. The pointer stays valid because scripts does not
    // change once the thread runs.
    const ConnectionScript* scriptFor(std::size_t index) const {
        if (index < scripts.size()) {
            return &scripts[index];
        }
        return options.repeatLastScript && !scripts.empty() ? &scripts.back() : nullptr;
    }

    void run() {
        for (std::size_t index = 0;; ++index) {
            if (!waitReadable(listenFd)) {
                return;
            }
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            bool serving = false;
            // Holds a share of the script, so one being served survives its replacement by
            // serveLaterConnectionsWith.
            std::shared_ptr<const ConnectionScript> later;
            {
                // Reading stopping and publishing the descriptor must be one step. Either the
                // destructor finds the descriptor and shuts it down, or this thread sees stopping
                // and skips the client.
                std::lock_guard lock(mutex);
                serving = !stopping;
                connectionFd = serving ? fd : -1;
                later = laterScript;
            }
            const ConnectionScript* script = later ? later.get() : scriptFor(index);
            if (serving && script != nullptr) {
                serve(fd, *script);
            }
            {
                // Cleared before the close: afterwards the number may be reused for another
                // descriptor, which the destructor must not shut down.
                std::lock_guard lock(mutex);
                connectionFd = -1;
            }
            ::close(fd);
        }
    }

    void serve(int fd, const ConnectionScript& script) {
        Peer peer{fd, nullptr, &bytesSent};
        // Freed on every return from here, before run() closes the socket. SSL_set_fd leaves the
        // descriptor's ownership with the caller.
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, &SSL_free);
        if (tls != nullptr) {
            ssl.reset(SSL_new(tls));
            // A failed handshake ends the connection without a recorded head, a reply or the
            // script's end.
            if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) {
                return;
            }
            peer.ssl = ssl.get();
        }
        std::string head;
        char chunk[4096];
        // The whole head is searched after each read because the empty line may be split between
        // two reads.
        while (head.find("\r\n\r\n") == std::string::npos &&
               !(options.answerAnyGreeting && !head.empty() && !head.starts_with("GET "))) {
            if (!peer.hasBuffered() && !waitReadable(fd)) {
                return;
            }
            const std::size_t n = peer.read(chunk, sizeof chunk);
            // A client that ends its stream before the empty line still gets the reply.
            if (n == 0) {
                break;
            }
            head.append(chunk, n);
        }
        // Recorded first, so a test that has its reply finds the request in requests() without
        // waiting. The lock must end before sendReply, which may take the same mutex in pauseFor.
        if (!head.empty() && options.recordRequests) {
            std::lock_guard lock(mutex);
            requests.push_back(head);
        }
        sendReply(peer, script);
        switch (script.end) {
        case ConnectionScript::End::Close:
            if (peer.ssl != nullptr) {
                // Sends close_notify without waiting for the client's, and must precede the
                // shutdown of the sending side, after which nothing can be written.
                SSL_shutdown(peer.ssl);
            }
            ::shutdown(fd, SHUT_WR);
            break;
        case ConnectionScript::End::Linger:
            if (peer.ssl != nullptr) {
                SSL_shutdown(peer.ssl);
            }
            ::shutdown(fd, SHUT_WR);
            while ((peer.hasBuffered() || waitReadable(fd)) && peer.read(chunk, sizeof chunk) > 0) {
            }
            break;
        case ConnectionScript::End::Stall:
            // What the client sends is read and dropped; reading is how its close gets noticed.
            while ((peer.hasBuffered() || waitReadable(fd)) && peer.read(chunk, sizeof chunk) > 0) {
            }
            break;
        case ConnectionScript::End::Flood:
            // An empty flood would always succeed at once and spin without sending anything.
            if (!options.flood.empty()) {
                while (!isStopping() && peer.writeAll(options.flood)) {
                }
            }
            break;
        case ConnectionScript::End::Reset: {
            // Lingering with a timeout of zero makes the close in run() drop unsent data and send
            // a reset.
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        }
    }
};

// The lambda may refer to the parameter because it is called before this constructor returns.
ScriptedServer::ScriptedServer(std::vector<ConnectionScript> scripts, ServerOptions options)
    : ScriptedServer([&scripts](std::uint16_t) { return std::move(scripts); }, std::move(options)) {
}

// Ignoring SIGPIPE applies to the whole process and outlasts the server.
ScriptedServer::ScriptedServer(const ScriptMaker& makeScripts, ServerOptions options)
    : FState(std::make_unique<State>()) {
    // TLS writes go through write(2), which would raise SIGPIPE on a connection the client left.
    std::signal(SIGPIPE, SIG_IGN);
    State& s = *FState;
    s.options = std::move(options);
    if (s.options.tls) {
        s.tls = SSL_CTX_new(TLS_server_method());
        check(s.tls != nullptr, "SSL_CTX_new");
        if (s.options.weakTls) {
            // Must come before the certificate is loaded, since OpenSSL checks its key against the
            // security level at that point.
            SSL_CTX_set_security_level(s.tls, 0);
            check(SSL_CTX_set_cipher_list(s.tls, "ALL:@SECLEVEL=0") == 1, "cipher list");
            SSL_CTX_set_min_proto_version(s.tls, TLS1_VERSION);
        }
        if (s.options.maxTlsVersion != 0) {
            check(SSL_CTX_set_max_proto_version(s.tls, s.options.maxTlsVersion) == 1,
                  "maximum TLS version");
        }
        SSL_CTX_set_tlsext_servername_callback(s.tls, &State::recordServerName);
        // State lives on the heap, so this address holds for the context's lifetime.
        SSL_CTX_set_tlsext_servername_arg(s.tls, &s);
        check(SSL_CTX_use_certificate_chain_file(s.tls, s.options.tls->certFile.c_str()) == 1,
              "loading the certificate");
        check(SSL_CTX_use_PrivateKey_file(s.tls, s.options.tls->keyFile.c_str(),
                                          SSL_FILETYPE_PEM) == 1,
              "loading the private key");
    }
    s.wakeFd = ::eventfd(0, EFD_CLOEXEC);
    check(s.wakeFd >= 0, "eventfd");
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(s.listenFd >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname reads back below.
    address.sin_port = 0;
    check(::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    check(::listen(s.listenFd, 16) == 0, "listen");
    socklen_t length = sizeof address;
    check(::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "getsockname");
    s.port = ntohs(address.sin_port);
    // Clients that connect from here on wait in the backlog until the thread accepts them.
    s.scripts = makeScripts(s.port);
    // Last on purpose: the thread uses the fields set above without a lock.
    s.thread = std::thread([&s] { s.run(); });
}

ScriptedServer::~ScriptedServer() {
    State& s = *FState;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        if (s.connectionFd >= 0) {
            // Ends a handshake or read that is blocked on the client.
            ::shutdown(s.connectionFd, SHUT_RDWR);
        }
    }
    // An eventfd takes exactly an eight-byte integer.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(s.wakeFd, &one, sizeof one);
    // The thread uses State until it returns, so State may be destroyed only after this.
    s.thread.join();
}

std::uint16_t ScriptedServer::port() const {
    return FState->port;
}

void ScriptedServer::serveLaterConnectionsWith(ConnectionScript script) {
    // Allocated before the lock is taken, to keep the locked part to a pointer swap.
    auto later = std::make_shared<const ConnectionScript>(std::move(script));
    {
        std::lock_guard lock(FState->mutex);
        FState->laterScript.swap(later);
    }
    // The script replaced (a fuzz input's reply, say) goes here, outside the lock.
}

std::string ScriptedServer::url(std::string_view host, std::string_view target) const {
    return std::string(FState->tls ? "https://" : "http://") + std::string(host) + ":" +
           std::to_string(FState->port) + std::string(target);
}

// A copy made under the lock, since the thread may append at any moment.
std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard lock(FState->mutex);
    return FState->requests;
}

std::vector<std::string> ScriptedServer::serverNames() const {
    std::lock_guard lock(FState->mutex);
    return FState->serverNames;
}

// Under TLS this counts the plain bytes handed over, without record overhead.
std::uint64_t ScriptedServer::bytesSent() const {
    return FState->bytesSent.load();
}

} // namespace halvo::testkit

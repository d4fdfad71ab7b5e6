/*
 * Serves the answers over TLS on the loopback address, with one thread accepting and one more for
 * each connection. The accept thread hands a socket to serve, which does the handshake and then
 * passes requests to answer one by one until either side ends the connection. The threads share
 * the Impl: its mutex covers the lists, the cache, the last target and the handler, while the
 * counter and the stop flag are atomic. Shutdown relies on order: stop ends the accepting first,
 * then wakes and joins the serving threads.
 */
#include "halvo/fake_service/fake_rates_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace halvo::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct FakeRatesService::Impl {
    // Declared before the acceptor, which is built on it and must be destroyed first.
    asio::io_context io;
    ssl::context tls{ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::thread acceptThread;

    std::mutex mutex;
    struct Connection {
        std::thread thread;
        // Set by the thread as its last step, so that the accept loop can tell which joins will
        // not block.
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    };
    std::list<Connection> connections;   // guarded by mutex
    // Points at the socket parameter of each running serve call. An entry is valid only while it
    // is in the list, so it must be removed under the mutex before that call returns.
    std::list<tcp::socket*> openSockets; // guarded by mutex
    std::string lastTarget;              // guarded by mutex
    // Generated replies by target: a 20 MB reply takes longer to make than to send.
    std::map<std::string, std::shared_ptr<const Answer>> answers; // guarded by mutex
    ServedHandler servedHandler;                                  // guarded by mutex
    std::atomic<std::size_t> served{0};
    std::atomic<bool> stopping{false};

    void acceptLoop();
    void serve(tcp::socket socket);
    void answer(beast::ssl_stream<tcp::socket&>& stream,
                const http::request<http::empty_body>& request, bool& keepAlive);
};

namespace {

// Turns an error code into the std::system_error that the constructor promises its callers.
void throwIf(const beast::error_code& ec, const char* what) {
    if (ec)
        throw std::system_error(ec, what);
}

} // namespace

FakeRatesService::FakeRatesService(const ServiceIdentity& identity, std::uint16_t port)
    : FImpl(std::make_unique<Impl>()) {
    Impl& d = *FImpl;
    beast::error_code ec;
    d.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                      ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    d.tls.use_certificate_chain(asio::buffer(identity.certificateChainPem), ec);
    throwIf(ec, "certificate");
    d.tls.use_private_key(asio::buffer(identity.privateKeyPem), ssl::context::pem, ec);
    throwIf(ec, "private key");

    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    d.acceptor.open(endpoint.protocol(), ec);
    throwIf(ec, "open");
    d.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    d.acceptor.bind(endpoint, ec);
    throwIf(ec, "bind");
    d.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    throwIf(ec, "listen");
    // Started after every step that can throw: unwinding past a joinable std::thread would end the
    // program.
    d.acceptThread = std::thread([&d] { d.acceptLoop(); });
}

FakeRatesService::~FakeRatesService() {
    stop();
}

std::uint16_t FakeRatesService::port() const {
    // Asks the socket itself, so it gives the real port when 0 was requested. It throws once
    // stop() has closed the acceptor.
    return FImpl->acceptor.local_endpoint().port();
}

std::size_t FakeRatesService::requestsServed() const {
    return FImpl->served.load();
}

std::string FakeRatesService::lastTarget() const {
    const std::lock_guard lock(FImpl->mutex);
    return FImpl->lastTarget;
}

void FakeRatesService::onServed(ServedHandler handler) {
    const std::lock_guard lock(FImpl->mutex);
    FImpl->servedHandler = std::move(handler);
}

void FakeRatesService::stop() {
    Impl& d = *FImpl;
    // Only the first call does the work, so the destructor may follow an explicit stop().
    if (d.stopping.exchange(true))
        return;
    // A blocked accept or read returns once its socket is shut down.
    beast::error_code ignored;
    ::shutdown(d.acceptor.native_handle(), SHUT_RDWR);
    // Once this thread is joined no connection can be added, so the list taken below is complete.
    if (d.acceptThread.joinable())
        d.acceptThread.join();
    // Joined from a local list with the mutex released, because a serving thread needs the mutex
    // to take its socket off openSockets before it can finish.
    std::list<Impl::Connection> connections;
    {
        const std::lock_guard lock(d.mutex);
        // Holding the mutex keeps each socket alive here, as serve cannot remove its pointer and
        // return meanwhile.
        for (tcp::socket* socket : d.openSockets)
            socket->shutdown(tcp::socket::shutdown_both, ignored);
        connections.swap(d.connections);
    }
    for (Impl::Connection& connection : connections)
        connection.thread.join();
    d.acceptor.close(ignored);
}

void FakeRatesService::Impl::acceptLoop() {
    while (!stopping) {
        tcp::socket socket(io);
        beast::error_code ec;
        acceptor.accept(socket, ec);
        if (ec || stopping)
            return;
        const std::lock_guard lock(mutex);
        // Finished connections are joined here, so a long run keeps no thread per connection.
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->done->load()) {
                // Joining under the mutex cannot deadlock: done is set after serve has returned,
                // when the thread has no more use for the lock.
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        Connection& connection = connections.emplace_back();
        connection.thread =
            std::thread([this, done = connection.done, s = std::move(socket)]() mutable {
                serve(std::move(s));
                done->store(true);
            });
    }
}

void FakeRatesService::Impl::serve(tcp::socket socket) {
    {
        const std::lock_guard lock(mutex);
        // Checked under the same mutex that stop() holds while shutting sockets down. Either this
        // socket is registered in time to be shut down, or the flag is already seen here.
        if (stopping)
            return;
        openSockets.push_back(&socket);
    }
    try {
        beast::ssl_stream<tcp::socket&> stream(socket, tls);
        stream.handshake(ssl::stream_base::server);
        // Kept across requests, since one read may also take in the first bytes of the next
        // request.
        beast::flat_buffer buffer;
        bool keepAlive = true;
        while (keepAlive && !stopping) {
            http::request<http::empty_body> request;
            beast::error_code ec;
            http::read(stream, buffer, request, ec);
            if (ec)
                break;
            answer(stream, request, keepAlive);
        }
        beast::error_code ignored;
        stream.shutdown(ignored);
    } catch (const std::exception&) {
        // A client that broke off the handshake or the connection: nothing to serve.
    }
    const std::lock_guard lock(mutex);
    openSockets.remove(&socket);
}

void FakeRatesService::Impl::answer(beast::ssl_stream<tcp::socket&>& stream,
                                    const http::request<http::empty_body>& request,
                                    bool& keepAlive) {
    const std::string target(request.target());
    {
        const std::lock_guard lock(mutex);
        lastTarget = target;
    }
    std::shared_ptr<const Answer> cached;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = answers.find(target); it != answers.end())
            cached = it->second;
    }
    // The answer is built without the lock, so a large one does not hold up other connections. Two
    // threads may both build the same target; emplace keeps the first, and each sends its own.
    if (!cached) {
        cached = std::make_shared<const Answer>(answerFor(target));
        const std::lock_guard lock(mutex);
        // The cache holds at most 17 targets; the next new one empties it first. Threads still
        // sending a dropped answer keep it alive through their shared_ptr.
        if (answers.size() > 16)
            answers.clear();
        answers.emplace(target, cached);
    }
    const Answer& reply = *cached;
    if (reply.delayMs > 0) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
        // Sleeps in 20 ms steps so that stop() need not wait out a pause of up to a minute.
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    http::response<http::span_body<const char>> response(static_cast<http::status>(reply.status),
                                                         request.version());
    response.reason(reply.reason);
    response.set(http::field::server, "halvo-fake-rates-service");
    if (reply.status != 204 && reply.status != 304)
        response.set(http::field::content_type, reply.contentType);
    if (!reply.location.empty())
        response.set(http::field::location, reply.location);
    // The span refers to the cached body without copying it, so cached must outlive the write
    // below.
    response.body() = {reply.body.data(), reply.body.size()};
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    keepAlive = response.keep_alive();
    // Counted before the write, so a client that has its whole reply is already included. A reply
    // whose write fails counts too.
    ++served;
    // Throws if the client has gone; serve catches that and drops the connection, and the handler
    // is not called.
    http::write(stream, response);
    ServedHandler handler;
    {
        const std::lock_guard lock(mutex);
        // Copied so that it runs without the mutex and may itself call lastTarget() or onServed().
        handler = servedHandler;
    }
    if (handler)
        handler(target, reply.status, reply.body.size());
}

} // namespace halvo::fake

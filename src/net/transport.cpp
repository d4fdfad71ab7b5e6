#include "net/transport.h"

#include "net/ascii_text.h"
#include "net/reply_reader.h"
#include "net/trusted_roots.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffered_read_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace halvo::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t readChunk = 64 * 1024;
// Bytes taken from the socket at a time under TLS. The TLS layer asks for one record (16 KiB)
// at a time; a 20 MB reply took over a thousand system calls and time-out timer settings that
// way, now a few dozen.
constexpr std::size_t tlsReadAhead = 512 * 1024;

// RFC 6761: names under "invalid" never resolve, so they fail here without asking anyone.
bool isReservedInvalidName(const RequestUrl& url) {
    if (url.hostIsAddress) {
        return false;
    }
    std::string name = lowerAscii(url.hostName);
    if (name.ends_with('.')) {
        name.pop_back();
    }
    return name == "invalid" || name.ends_with(".invalid");
}

// Beast's read-buffering stream over the TCP stream, with what Asio's TLS stream requires of
// the layer under it: access to the socket, and zero-byte reads that finish at once.
class BufferedTcp : public beast::buffered_read_stream<beast::tcp_stream&, beast::flat_buffer> {
public:
    using lowest_layer_type = beast::tcp_stream::socket_type;
    using buffered_read_stream::buffered_read_stream;
    lowest_layer_type& lowest_layer() noexcept { return next_layer().socket(); }
    const lowest_layer_type& lowest_layer() const noexcept { return next_layer().socket(); }

    // The TLS stream reads zero bytes to defer the completion of an operation that needed no
    // input. A socket completes such a read at once; the buffered stream would wait for data
    // and, at the peer's close, report the end of the stream over the bytes already decrypted.
    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        if (asio::buffer_size(buffers) == 0) {
            asio::post(get_executor(), beast::bind_front_handler(std::forward<Handler>(handler),
                                                                 error_code{}, std::size_t{0}));
            return;
        }
        buffered_read_stream::async_read_some(buffers, std::forward<Handler>(handler));
    }
};

// Completion handler of one operation run to its end on the calling thread.
struct Completion {
    error_code* ec;
    std::size_t* bytes;
    bool* done;
    void operator()(error_code e) const {
        *ec = e;
        *done = true;
    }
    void operator()(error_code e, std::size_t n) const {
        *ec = e;
        *bytes = n;
        *done = true;
    }
    void operator()(error_code e, const tcp::endpoint&) const {
        *ec = e;
        *done = true;
    }
};

} // namespace

struct Transport::Impl {
    explicit Impl(CallOptions o) : options(std::move(o)) {}

    CallOptions options;
    asio::io_context io;
    std::optional<ssl::context> tls;
    std::optional<beast::tcp_stream> tcp;
    std::optional<BufferedTcp> buffered; // under secure only
    std::optional<ssl::stream<BufferedTcp&>> secure;
    beast::flat_buffer buffer;

    // The calling thread blocks here, as the window expects, while the operation runs; the
    // stream's expiry time bounds it.
    template <class Initiate> error_code run(Initiate&& initiate, std::size_t* bytes = nullptr) {
        error_code ec;
        std::size_t ignored = 0;
        bool done = false;
        initiate(Completion{&ec, bytes ? bytes : &ignored, &done});
        io.restart();
        while (!done && io.run_one() != 0) {
        }
        return done ? ec : error_code(asio::error::operation_aborted);
    }

    template <class Operation> error_code onStream(Operation&& operation) {
        return secure ? operation(*secure) : operation(*tcp);
    }

    std::optional<NetError> prepareTls() {
        if (tls) {
            return std::nullopt;
        }
        tls.emplace(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
        // At least 112-bit security (no RSA keys under 2048 bits, no SHA-1 signatures), even
        // where the system's OpenSSL defaults to less.
        if (SSL_CTX_get_security_level(tls->native_handle()) < 2) {
            SSL_CTX_set_security_level(tls->native_handle(), 2);
        }
        // Honours SSL_CERT_FILE and SSL_CERT_DIR; a missing store only means fewer roots.
        addSystemRoots(SSL_CTX_get_cert_store(tls->native_handle()));
        if (!options.caFile.empty()) {
            error_code ec;
            tls->load_verify_file(options.caFile, ec);
            if (ec) {
                NetError error = errorFromCode(NetStep::Handshake, ec);
                tls.reset();
                return error;
            }
        }
        tls->set_verify_mode(ssl::verify_peer);
        return std::nullopt;
    }

    std::optional<NetError> handshake(const RequestUrl& url) {
        buffered.emplace(*tcp);
        // Each read asks for the buffer's free room, so the room must be there from the start.
        buffered->buffer().reserve(tlsReadAhead);
        buffered->capacity(tlsReadAhead);
        secure.emplace(*buffered, *tls);
        SSL* handle = secure->native_handle();
        // IP literals are checked as addresses and get no server name indication (RFC 6066).
        const bool checked =
            url.hostIsAddress
                ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), url.hostName.c_str()) == 1
                : SSL_set_tlsext_host_name(handle, url.hostName.c_str()) == 1 &&
                      SSL_set1_host(handle, url.hostName.c_str()) == 1;
        if (!checked) {
            // Never talk to a peer whose name could not be put under verification.
            return NetError{NetErrorKind::Tls, NetStep::Handshake, 0,
                            "cannot verify the host name " + url.hostName};
        }
        const error_code ec = run([&](Completion done) {
            secure->async_handshake(ssl::stream_base::client, std::move(done));
        });
        if (!ec) {
            return std::nullopt;
        }
        const long verified = SSL_get_verify_result(handle);
        if (verified != X509_V_OK && ec != beast::error::timeout) {
            return NetError{NetErrorKind::Tls, NetStep::Handshake, 0,
                            X509_verify_cert_error_string(verified)};
        }
        return errorFromCode(NetStep::Handshake, ec);
    }

    error_code readMore() {
        tcp->expires_after(options.idleTimeout);
        const auto space = buffer.prepare(readChunk);
        std::size_t got = 0;
        const error_code ec = onStream([&](auto& stream) {
            return run([&](Completion done) { stream.async_read_some(space, std::move(done)); },
                       &got);
        });
        buffer.commit(got);
        return ec;
    }
};

Transport::Transport(CallOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Transport::~Transport() {
    close();
}

std::optional<NetError> Transport::open(const RequestUrl& url) {
    close();
    Impl& d = *impl_;
    if (isReservedInvalidName(url)) {
        return NetError{NetErrorKind::Socket, NetStep::Resolve, 11001, {}};
    }
    tcp::resolver resolver(d.io);
    error_code ec;
    const auto endpoints = resolver.resolve(url.hostName, std::to_string(url.port),
                                            tcp::resolver::numeric_service, ec);
    if (ec) {
        return errorFromCode(NetStep::Resolve, ec);
    }
    // Loading the trusted roots is local work; it does not count against the connect time-out.
    if (url.secure) {
        if (auto error = d.prepareTls()) {
            return error;
        }
    }
    d.tcp.emplace(d.io);
    // One deadline for the TCP connect and the TLS handshake together.
    d.tcp->expires_after(d.options.connectTimeout);
    ec = d.run([&](Completion done) { d.tcp->async_connect(endpoints, std::move(done)); });
    if (ec) {
        return errorFromCode(NetStep::Connect, ec);
    }
    if (url.secure) {
        if (auto error = d.handshake(url)) {
            return error;
        }
    }
    d.tcp->expires_never();
    return std::nullopt;
}

std::optional<NetError> Transport::send(std::string_view bytes) {
    Impl& d = *impl_;
    d.tcp->expires_after(d.options.idleTimeout);
    const error_code ec = d.onStream([&](auto& stream) {
        return d.run([&](Completion done) {
            asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), std::move(done));
        });
    });
    if (ec) {
        return errorFromCode(NetStep::Write, ec);
    }
    return std::nullopt;
}

std::optional<NetError> Transport::receive(RawReply& reply) {
    Impl& d = *impl_;
    return readReply(
        d.buffer, [&d] { return d.readMore(); }, reply);
}

void Transport::close() {
    Impl& d = *impl_;
    if (d.tcp) {
        d.tcp->close();
    }
    d.secure.reset();
    d.buffered.reset();
    d.tcp.reset();
    d.buffer.clear();
    // Let the cancelled operations finish so that nothing refers to the closed streams.
    d.io.restart();
    d.io.poll();
}

} // namespace halvo::net

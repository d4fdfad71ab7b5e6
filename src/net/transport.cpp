#include "transport.h"

#include "buffered_tcp.h"
#include "certificate_text.h"
#include "halvo/text/ascii.h"
#include "reply_reader.h"
#include "trusted_roots.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <chrono>
#include <stdexcept>

namespace halvo::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t kReadChunk = 64 * 1024;
// Bytes taken from the socket at a time under TLS. The TLS layer asks for one record (16 KiB)
// at a time; a 20 MB reply took over a thousand system calls and time-out timer settings that
// way, now a few dozen.
constexpr std::size_t kTlsReadAhead = 512 * 1024;

// RFC 6761: names under "invalid" never resolve, so they fail here without asking anyone.
bool isReservedInvalidName(const RequestUrl& url) {
    if (url.hostIsAddress) {
        return false;
    }
    std::string name = text::lowerAscii(url.hostName);
    if (name.ends_with('.')) {
        name.pop_back();
    }
    return name == "invalid" || name.ends_with(".invalid");
}

using Clock = std::chrono::steady_clock;

// A protocol version as OpenSSL names it (SSL_get_version), as TlsSession::version has it.
std::string protocolName(int version) {
    switch (version) {
    case SSL3_VERSION:
        return "SSLv3";
    case TLS1_VERSION:
        return "TLSv1";
    case TLS1_1_VERSION:
        return "TLSv1.1";
    case TLS1_2_VERSION:
        return "TLSv1.2";
    case TLS1_3_VERSION:
        return "TLSv1.3";
    default:
        return "version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xff);
    }
}

Milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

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

    RequestReport report;
    Clock::time_point started;
    Clock::time_point sendStarted;
    std::optional<Clock::time_point> firstByteAt;
    // Set while the reply's head is still owed.
    std::optional<Clock::time_point> headDeadline;
    // Set while a body is read under a floor: the end of the window being counted, and the
    // bytes that came within it so far.
    std::optional<Clock::time_point> windowEnd;
    std::uint64_t windowBytes = 0;

    FailureFacts facts;
    // Seen during the handshake: the version of the server's hello, and whether the server
    // said it speaks none of the versions offered.
    int serverHelloVersion = 0;
    bool protocolAlert = false;

    void updateTotal() { report.total = since(started); }

    // The calling thread blocks here, as the window expects, while the operation runs; the
    // stream's expiry time bounds it.
    template <class Initiate> error_code run(Initiate&& initiate, std::size_t* bytes = nullptr) {
        error_code ec;
        std::size_t ignored = 0;
        bool done = false;
        initiate(Completion{&ec, bytes ? bytes : &ignored, &done});
        io.restart();
        // A cancel stops the context from another thread; one that came before the restart
        // above is seen here instead.
        if (!isCancelled()) {
            while (!done && io.run_one() != 0) {
            }
        }
        if (!done) {
            // Broken off: the operation's handler points into this frame, so it must have run
            // before the frame goes. Closing the connection makes it finish at once.
            tcp->close();
            io.restart();
            while (!done && io.run_one() != 0) {
            }
        }
        return done ? ec : error_code(asio::error::operation_aborted);
    }

    bool isCancelled() const { return options.cancel && options.cancel->cancelled(); }

    // A cancelled call ends as cancelled, whatever the step it was in made of the break.
    std::optional<NetError> unlessCancelled(NetStep step, std::optional<NetError> error) const {
        if (isCancelled()) {
            return NetError{NetErrorKind::Cancelled, error ? error->step : step, 0, {}};
        }
        return error;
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

    // OpenSSL's message callback: watches what the server sends during the handshake for the
    // version it chose, which a refused version is known by only here.
    static void watchHandshake(int writing, int, int contentType, const void* message,
                               std::size_t length, SSL*, void* self) {
        if (writing != 0) {
            return;
        }
        auto& d = *static_cast<Impl*>(self);
        const auto* bytes = static_cast<const unsigned char*>(message);
        // A hello's legacy version (RFC 8446 4.1.3), after the type and the three length bytes.
        if (contentType == SSL3_RT_HANDSHAKE && length >= 6 && bytes[0] == SSL3_MT_SERVER_HELLO) {
            d.serverHelloVersion = bytes[4] << 8 | bytes[5];
        } else if (contentType == SSL3_RT_ALERT && length >= 2 &&
                   bytes[1] == SSL_AD_PROTOCOL_VERSION) {
            d.protocolAlert = true;
        }
    }

    // The version a refused handshake was about: the server's choice when it made one below
    // the client's least (TLS 1.2); when it only said it speaks none of the client's (TLS 1.2
    // and 1.3, the newest there are), what is left for it to speak.
    void noteProtocol() {
        if (serverHelloVersion != 0 && serverHelloVersion < TLS1_2_VERSION) {
            facts.protocol = protocolName(serverHelloVersion);
        } else if (protocolAlert) {
            facts.protocol = "TLSv1.1 or older";
        }
    }

    std::optional<NetError> handshake(const RequestUrl& url) {
        buffered.emplace(*tcp);
        // Each read asks for the buffer's free room, so the room must be there from the start.
        buffered->buffer().reserve(kTlsReadAhead);
        buffered->capacity(kTlsReadAhead);
        secure.emplace(*buffered, *tls);
        SSL* handle = secure->native_handle();
        report.tls.emplace();
        // The leaf is looked at while the chain is checked, so a refused certificate is known
        // too: after a failed handshake OpenSSL keeps no peer certificate.
        secure->set_verify_callback([this](bool preverified, ssl::verify_context& context) {
            X509* leaf = X509_STORE_CTX_get0_cert(context.native_handle());
            if (leaf && !report.tls->peer) {
                report.tls->peer = describeCertificate(leaf);
            }
            return preverified;
        });
        // IP literals are checked as addresses and get no server name indication (RFC 6066).
        const bool checked =
            url.hostIsAddress
                ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), url.hostName.c_str()) == 1
                : SSL_set_tlsext_host_name(handle, url.hostName.c_str()) == 1 &&
                      SSL_set1_host(handle, url.hostName.c_str()) == 1;
        report.tls->serverNameSent = !url.hostIsAddress && checked;
        if (!checked) {
            // Never talk to a peer whose name could not be put under verification.
            return NetError{NetErrorKind::Tls, NetStep::Handshake, 0,
                            "cannot verify the host name " + url.hostName};
        }
        SSL_set_msg_callback(handle, &Impl::watchHandshake);
        SSL_set_msg_callback_arg(handle, this);
        facts.armed = TimedOutStep::Handshake;
        const Clock::time_point start = Clock::now();
        const error_code ec = run([&](Completion done) {
            secure->async_handshake(ssl::stream_base::client, std::move(done));
        });
        report.handshake = since(start);
        noteSession(handle);
        SSL_set_msg_callback(handle, nullptr);
        if (!ec) {
            return std::nullopt;
        }
        noteProtocol();
        const long verified = SSL_get_verify_result(handle);
        if (verified != X509_V_OK && ec != beast::error::timeout) {
            facts.certificateError = verified;
            return NetError{NetErrorKind::Tls, NetStep::Handshake, 0,
                            X509_verify_cert_error_string(verified)};
        }
        return errorFromCode(NetStep::Handshake, ec);
    }

    void noteSession(SSL* handle) {
        // The cipher is chosen by the server's hello; before that the version is only ours.
        if (const SSL_CIPHER* cipher = SSL_get_current_cipher(handle)) {
            report.tls->version = SSL_get_version(handle);
            report.tls->cipher = SSL_CIPHER_get_name(cipher);
        }
        if (!report.tls->peer) {
            if (X509* peer = SSL_get0_peer_certificate(handle)) {
                report.tls->peer = describeCertificate(peer);
            }
        }
    }

    void startBody() {
        headDeadline.reset();
        if (options.bodyFloorBytes > 0 && options.bodyFloorWindow.count() > 0) {
            windowEnd = Clock::now() + options.bodyFloorWindow;
            windowBytes = 0;
        }
    }

    // The end of the first window that falls short should no further byte come: this one, or
    // the next when this one already has its due.
    Clock::time_point floorDeadline() const {
        return windowBytes >= options.bodyFloorBytes ? *windowEnd + options.bodyFloorWindow
                                                     : *windowEnd;
    }

    // Counts a read's bytes against the floor; false once a window has closed short. Windows
    // are counted one after another from the end of the head, so a server cannot make up for a
    // silent window with a burst in the next.
    bool keepsFloor(std::size_t got) {
        if (!windowEnd) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        while (now >= *windowEnd) {
            if (windowBytes < options.bodyFloorBytes) {
                return false;
            }
            *windowEnd += options.bodyFloorWindow;
            windowBytes = 0;
        }
        windowBytes += got;
        return true;
    }

    // The idle limit, cut short by the head's deadline while the head is owed and by the
    // body's floor while a body is read; all end the operation with Beast's time-out, so the
    // user meets one time-out text.
    void arm() {
        std::optional<Clock::time_point> deadline = headDeadline;
        TimedOutStep limit = TimedOutStep::Head;
        if (windowEnd && (!deadline || floorDeadline() < *deadline)) {
            deadline = floorDeadline();
            limit = TimedOutStep::Body;
        }
        if (deadline && *deadline < Clock::now() + options.idleTimeout) {
            tcp->expires_at(*deadline);
            facts.armed = limit;
        } else {
            tcp->expires_after(options.idleTimeout);
            facts.armed = TimedOutStep::Idle;
        }
    }

    error_code readMore() {
        arm();
        const auto space = buffer.prepare(kReadChunk);
        std::size_t got = 0;
        const error_code ec = onStream([&](auto& stream) {
            return run([&](Completion done) { stream.async_read_some(space, std::move(done)); },
                       &got);
        });
        buffer.commit(got);
        if (got > 0 && !firstByteAt) {
            firstByteAt = Clock::now();
            report.firstByte = std::chrono::duration_cast<Milliseconds>(*firstByteAt - sendStarted);
        }
        report.receivedBytes += got;
        if (!keepsFloor(got) && !ec) {
            facts.armed = TimedOutStep::Body;
            return beast::error::timeout;
        }
        return ec;
    }
};

Transport::Transport(CallOptions options) : FImpl(std::make_unique<Impl>(std::move(options))) {
    if (FImpl->options.cancel) {
        // stop() is the one member of the context that may be called from any thread.
        FImpl->options.cancel->attach([&io = FImpl->io] { io.stop(); });
    }
}

Transport::~Transport() {
    if (FImpl->options.cancel) {
        FImpl->options.cancel->detach();
    }
    close();
}

std::optional<NetError> Transport::open(const RequestUrl& url) {
    close();
    Impl& d = *FImpl;
    d.report = RequestReport{};
    d.started = Clock::now();
    d.firstByteAt.reset();
    d.headDeadline.reset();
    d.windowEnd.reset();
    d.facts = FailureFacts{};
    d.serverHelloVersion = 0;
    d.protocolAlert = false;
    const auto finish = [&d](std::optional<NetError> error) {
        d.updateTotal();
        return d.unlessCancelled(NetStep::Connect, std::move(error));
    };
    if (d.isCancelled()) {
        return finish(std::nullopt);
    }
    if (isReservedInvalidName(url)) {
        d.report.resolve = since(d.started);
        return finish(NetError{NetErrorKind::Socket, NetStep::Resolve, 11001, {}});
    }
    // The system's look-up blocks and cannot be broken off: a cancel takes effect after it.
    tcp::resolver resolver(d.io);
    error_code ec;
    const auto endpoints = resolver.resolve(url.hostName, std::to_string(url.port),
                                            tcp::resolver::numeric_service, ec);
    d.report.resolve = since(d.started);
    if (ec) {
        return finish(errorFromCode(NetStep::Resolve, ec));
    }
    // Loading the trusted roots is local work; it does not count against the connect time-out.
    if (url.secure) {
        if (auto error = d.prepareTls()) {
            return finish(std::move(error));
        }
    }
    d.tcp.emplace(d.io);
    // One deadline for the TCP connect and the TLS handshake together.
    d.tcp->expires_after(d.options.connectTimeout);
    d.facts.armed = TimedOutStep::Connect;
    const Clock::time_point connectStart = Clock::now();
    ec = d.run([&](Completion done) { d.tcp->async_connect(endpoints, std::move(done)); });
    d.report.connect = since(connectStart);
    if (ec) {
        return finish(errorFromCode(NetStep::Connect, ec));
    }
    if (url.secure) {
        if (auto error = d.handshake(url)) {
            return finish(std::move(error));
        }
    }
    d.tcp->expires_never();
    return finish(std::nullopt);
}

std::optional<NetError> Transport::send(std::string_view bytes) {
    Impl& d = *FImpl;
    d.sendStarted = Clock::now();
    d.headDeadline = d.sendStarted + d.options.headTimeout;
    d.arm();
    const error_code ec = d.onStream([&](auto& stream) {
        return d.run([&](Completion done) {
            asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), std::move(done));
        });
    });
    d.updateTotal();
    if (ec) {
        return d.unlessCancelled(NetStep::Write, errorFromCode(NetStep::Write, ec));
    }
    return d.unlessCancelled(NetStep::Write, std::nullopt);
}

std::optional<NetError> Transport::receive(RawReply& reply, std::optional<std::uint64_t> bodyLimit,
                                           const BodyRead& bodyRead) {
    Impl& d = *FImpl;
    auto error = readReply(
        d.buffer, [&d] { return d.readMore(); }, reply,
        ReplyWatch{[&d] { d.startBody(); }, bodyRead, bodyLimit});
    d.headDeadline.reset();
    d.windowEnd.reset();
    const Clock::time_point end = Clock::now();
    d.report.total = std::chrono::duration_cast<Milliseconds>(end - d.started);
    if (d.firstByteAt) {
        d.report.rest = std::chrono::duration_cast<Milliseconds>(end - *d.firstByteAt);
    }
    if (!error) {
        d.report.headBytes = reply.headBytes;
        d.report.bodyBytes = reply.bodyBytes;
    }
    return d.unlessCancelled(NetStep::Read, std::move(error));
}

const RequestReport& Transport::report() const {
    return FImpl->report;
}

const FailureFacts& Transport::failureFacts() const {
    return FImpl->facts;
}

std::chrono::steady_clock::time_point Transport::started() const {
    return FImpl->started;
}

void Transport::close() {
    Impl& d = *FImpl;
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

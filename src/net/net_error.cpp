#include "net_error.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>

namespace halvo::net {
namespace {

constexpr int kWsaSystemCallFailure = 10107;

struct ErrnoMapping {
    int errnoValue;
    int wsaNumber;
};

// Windows Sockets numbers are 10000 plus the BSD errno, which Linux numbers differently.
constexpr ErrnoMapping kErrnoMappings[] = {
    {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},  {EALREADY, 10037},
    {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},        {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {EPIPE, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},      {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},        {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
};

struct SocketDescription {
    int wsaNumber;
    std::string_view text;
};

constexpr SocketDescription kSocketDescriptions[] = {
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {11001, "Host not found."},
};

NetError makeError(NetErrorKind kind, NetStep step, int socketError = 0, std::string detail = {}) {
    return NetError{kind, step, socketError, std::move(detail)};
}

// A close in the middle of the TLS handshake is a TLS failure, described by OpenSSL itself.
NetError closedDuringHandshake() {
    // The reason texts of libssl are only there once libssl has been initialised.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);
    const char* reason =
        ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_EOF_WHILE_READING));
    return makeError(NetErrorKind::Tls, NetStep::Handshake, 0, reason ? reason : "");
}

int socketErrorFromNetdb(int value) {
    namespace ae = boost::asio::error;
    switch (value) {
    case ae::host_not_found:
        return 11001;
    case ae::host_not_found_try_again:
        return 11002;
    case ae::no_recovery:
        return 11003;
    case ae::no_data:
        return 11004;
    default:
        return kWsaSystemCallFailure;
    }
}

NetError fromHttpParser(NetStep step, const boost::system::error_code& ec) {
    using he = boost::beast::http::error;
    if (ec == he::end_of_stream || ec == he::partial_message) {
        return makeError(NetErrorKind::ClosedByPeer, step);
    }
    if (ec == he::header_limit) {
        return makeError(NetErrorKind::HeadersTooLarge, step);
    }
    return makeError(NetErrorKind::MalformedReply, step, 0, ec.message());
}

// The resolver's answers that there is no such name (11001) or no address for it (11004); a
// server that failed to answer (11002, 11003) is a socket error like any other.
FailureKind socketFailureKind(const NetError& error) {
    switch (error.socketError) {
    case 11001:
    case 11004:
        return FailureKind::NameNotFound;
    case 10061:
        return FailureKind::Refused;
    case 10051:
    case 10065:
        return FailureKind::Unreachable;
    default:
        return FailureKind::Socket;
    }
}

} // namespace

std::string_view stepName(NetStep step) {
    switch (step) {
    case NetStep::Url:
        return "the URL";
    case NetStep::Resolve:
        return "resolve";
    case NetStep::Connect:
        return "connect";
    case NetStep::Handshake:
        return "TLS";
    case NetStep::Write:
        return "write";
    case NetStep::Read:
        return "read";
    case NetStep::Redirect:
        return "redirect";
    }
    return "?";
}

int socketErrorFromErrno(int errnoValue) {
    for (const auto& mapping : kErrnoMappings) {
        if (mapping.errnoValue == errnoValue) {
            return mapping.wsaNumber;
        }
    }
    return kWsaSystemCallFailure;
}

std::string_view socketErrorDescription(int wsaNumber) {
    for (const auto& description : kSocketDescriptions) {
        if (description.wsaNumber == wsaNumber) {
            return description.text;
        }
    }
    return {};
}

NetError errorFromCode(NetStep step, const boost::system::error_code& ec) {
    namespace asio = boost::asio;
    const auto& category = ec.category();
    if (ec == boost::beast::error::timeout) {
        return makeError(NetErrorKind::TimedOut, step);
    }
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
        return step == NetStep::Handshake ? closedDuringHandshake()
                                          : makeError(NetErrorKind::ClosedByPeer, step);
    }
    if (category == asio::error::get_ssl_category()) {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);
        const char* reason = ERR_reason_error_string(static_cast<unsigned long>(ec.value()));
        return makeError(NetErrorKind::Tls, step, 0, reason ? reason : ec.message());
    }
    if (category == asio::ssl::error::get_stream_category()) {
        return makeError(NetErrorKind::Tls, step, 0, ec.message());
    }
    if (category == asio::error::get_netdb_category()) {
        return makeError(NetErrorKind::Socket, step, socketErrorFromNetdb(ec.value()));
    }
    if (category == boost::system::system_category() ||
        category == boost::system::generic_category()) {
        return makeError(NetErrorKind::Socket, step, socketErrorFromErrno(ec.value()));
    }
    if (category == make_error_code(boost::beast::http::error::need_more).category()) {
        return fromHttpParser(step, ec);
    }
    return makeError(NetErrorKind::Other, step, 0, ec.message());
}

NetError replyTooLarge(NetStep step, std::uint64_t limitBytes) {
    constexpr std::uint64_t kMegabyte = 1000 * 1000;
    return makeError(NetErrorKind::ReplyTooLarge, step, 0,
                     std::to_string(std::max<std::uint64_t>(limitBytes / kMegabyte, 1)));
}

FailureKind failureKind(const NetError& error) {
    switch (error.kind) {
    case NetErrorKind::InvalidUrl:
        return FailureKind::InvalidUrl;
    case NetErrorKind::UnsupportedScheme:
        return FailureKind::UnsupportedScheme;
    case NetErrorKind::InsecureRedirect:
        return FailureKind::InsecureRedirect;
    case NetErrorKind::Socket:
        return socketFailureKind(error);
    case NetErrorKind::TimedOut:
        return FailureKind::TimedOut;
    case NetErrorKind::ClosedByPeer:
        return FailureKind::ClosedByPeer;
    case NetErrorKind::Tls:
        return FailureKind::Tls;
    case NetErrorKind::HttpStatus:
        return FailureKind::None;
    case NetErrorKind::HeadersTooLarge:
        return FailureKind::HeadersTooLarge;
    case NetErrorKind::MalformedReply:
        return FailureKind::MalformedReply;
    case NetErrorKind::Other:
        return FailureKind::Other;
    case NetErrorKind::Cancelled:
        return FailureKind::Cancelled;
    case NetErrorKind::ReplyTooLarge:
        return FailureKind::ReplyTooLarge;
    case NetErrorKind::OutOfMemory:
        return FailureKind::OutOfMemory;
    }
    return FailureKind::Other;
}

std::string errorMessage(const NetError& error) {
    switch (error.kind) {
    case NetErrorKind::InvalidUrl:
        return (error.step == NetStep::Redirect ? "Invalid redirect location: " : "Invalid URL: ") +
               error.detail;
    case NetErrorKind::UnsupportedScheme:
        return "Unsupported protocol: " + error.detail;
    case NetErrorKind::InsecureRedirect:
        return "Redirect from https to http refused: " + error.detail;
    case NetErrorKind::Socket:
        return "Socket Error # " + std::to_string(error.socketError) + "\r\n" +
               std::string(socketErrorDescription(error.socketError));
    case NetErrorKind::TimedOut:
        return "Socket Error # 10060\r\n" + std::string(socketErrorDescription(10060));
    case NetErrorKind::ClosedByPeer:
        return "Connection Closed Gracefully.";
    case NetErrorKind::Tls:
        return "Error connecting with SSL.\r\n" + error.detail;
    case NetErrorKind::HttpStatus:
        return error.detail;
    case NetErrorKind::HeadersTooLarge:
        return "Reply headers larger than 1 MiB.";
    case NetErrorKind::MalformedReply:
        return "Invalid HTTP reply: " + error.detail;
    case NetErrorKind::Other:
        return error.detail;
    case NetErrorKind::Cancelled:
        return "Request cancelled.";
    case NetErrorKind::ReplyTooLarge:
        return "Reply larger than " + error.detail + " MB, the memory this computer can spare.";
    case NetErrorKind::OutOfMemory:
        return "Out of memory.";
    }
    return error.detail;
}

std::string errorText(std::string_view message, int status) {
    std::string text = "Error on request: ";
    text += message;
    text += " [ ";
    text += std::to_string(status);
    text += " ]";
    return text;
}

} // namespace halvo::net

#include "net_error.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace halvo::net {
namespace {

struct ErrnoCase {
    const char* name;
    int errnoValue;
    std::string_view message;
};

TEST(ErrorFromCode, MapsSystemErrorsToWindowsSocketsTexts) {
    const ErrnoCase cases[] = {
        {"refused", ECONNREFUSED, "Socket Error # 10061\r\nConnection refused."},
        {"timed out", ETIMEDOUT, "Socket Error # 10060\r\nConnection timed out."},
        {"reset", ECONNRESET, "Socket Error # 10054\r\nConnection reset by peer."},
        {"broken pipe", EPIPE, "Socket Error # 10054\r\nConnection reset by peer."},
        {"network unreachable", ENETUNREACH, "Socket Error # 10051\r\nNetwork is unreachable."},
        {"host unreachable", EHOSTUNREACH, "Socket Error # 10065\r\nNo route to host."},
        {"network down", ENETDOWN, "Socket Error # 10050\r\nNetwork is down."},
        {"host down", EHOSTDOWN, "Socket Error # 10064\r\nHost is down."},
        {"aborted", ECONNABORTED, "Socket Error # 10053\r\nSoftware caused connection abort."},
        {"mapped without a description", EADDRNOTAVAIL, "Socket Error # 10049\r\n"},
        {"not a socket error", ENOMEM, "Socket Error # 10107\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetError error = errorFromCode(
            NetStep::Connect,
            boost::system::error_code(c.errnoValue, boost::system::system_category()));
        EXPECT_EQ(error.kind, NetErrorKind::Socket);
        EXPECT_EQ(error.step, NetStep::Connect);
        EXPECT_EQ(errorMessage(error), c.message);
    }
}

struct CodeCase {
    const char* name;
    NetStep step;
    boost::system::error_code code;
    NetErrorKind kind;
    std::string_view message;
};

TEST(ErrorFromCode, ClassifiesResolverStreamAndParserFailures) {
    namespace ae = boost::asio::error;
    using boost::beast::http::error;
    const CodeCase cases[] = {
        {"host not found", NetStep::Resolve, ae::host_not_found, NetErrorKind::Socket,
         "Socket Error # 11001\r\nHost not found."},
        {"our time-out", NetStep::Read, boost::beast::error::timeout, NetErrorKind::TimedOut,
         "Socket Error # 10060\r\nConnection timed out."},
        {"close while reading", NetStep::Read, ae::eof, NetErrorKind::ClosedByPeer,
         "Connection Closed Gracefully."},
        {"close during the handshake", NetStep::Handshake, ae::eof, NetErrorKind::Tls,
         "Error connecting with SSL.\r\nunexpected eof while reading"},
        {"partial message", NetStep::Read, error::partial_message, NetErrorKind::ClosedByPeer,
         "Connection Closed Gracefully."},
        {"header limit", NetStep::Read, error::header_limit, NetErrorKind::HeadersTooLarge,
         "Reply headers larger than 1 MiB."},
        {"bad reply", NetStep::Read, error::bad_status, NetErrorKind::MalformedReply,
         "Invalid HTTP reply: bad status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetError error = errorFromCode(c.step, c.code);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(errorMessage(error), c.message);
    }
}

// The report names a request's failed step and the steps' times by these names.
// A failure's kind as the call's facts name it: a socket error by what it says of the host, from
// the system's own numbers as errorFromCode maps them.
TEST(FailureKind, NamesWhatASocketErrorSaysOfTheHost) {
    namespace ae = boost::asio::error;
    const struct {
        const char* name;
        NetStep step;
        boost::system::error_code code;
        FailureKind kind;
    } cases[] = {
        {"host not found", NetStep::Resolve, ae::host_not_found, FailureKind::NameNotFound},
        {"no address", NetStep::Resolve, ae::no_data, FailureKind::NameNotFound},
        {"resolver failed to answer", NetStep::Resolve, ae::host_not_found_try_again,
         FailureKind::Socket},
        {"refused",
         NetStep::Connect,
         {ECONNREFUSED, boost::system::system_category()},
         FailureKind::Refused},
        {"no route to host",
         NetStep::Connect,
         {EHOSTUNREACH, boost::system::system_category()},
         FailureKind::Unreachable},
        {"network unreachable",
         NetStep::Connect,
         {ENETUNREACH, boost::system::system_category()},
         FailureKind::Unreachable},
        {"reset",
         NetStep::Read,
         {ECONNRESET, boost::system::system_category()},
         FailureKind::Socket},
        {"our own time-out", NetStep::Read, boost::beast::error::timeout, FailureKind::TimedOut},
        {"closed early", NetStep::Read, boost::beast::http::error::partial_message,
         FailureKind::ClosedByPeer},
        {"head too large", NetStep::Read, boost::beast::http::error::header_limit,
         FailureKind::HeadersTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureKind(errorFromCode(c.step, c.code)), c.kind);
    }
    // A reply with an error status is a reply: the call did not fail to get one.
    EXPECT_EQ(failureKind(NetError{NetErrorKind::HttpStatus, NetStep::Read, 0, "HTTP/1.1 404"}),
              FailureKind::None);
    EXPECT_EQ(failureKind(replyTooLarge(NetStep::Read, 1000)), FailureKind::ReplyTooLarge);
}

TEST(StepName, NamesEveryStepOnce) {
    const struct {
        NetStep step;
        std::string_view name;
    } cases[] = {
        {NetStep::Url, "the URL"},       {NetStep::Resolve, "resolve"},
        {NetStep::Connect, "connect"},   {NetStep::Handshake, "TLS"},
        {NetStep::Write, "write"},       {NetStep::Read, "read"},
        {NetStep::Redirect, "redirect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(stepName(c.step), c.name);
    }
}

TEST(ErrorText, WrapsMessageAndStatus) {
    EXPECT_EQ(errorText("HTTP/1.1 404 Not Found", 0),
              "Error on request: HTTP/1.1 404 Not Found [ 0 ]");
    EXPECT_EQ(errorText("204", 204), "Error on request: 204 [ 204 ]");
}

TEST(ReplyTooLarge, NamesTheLimitInWholeMegabytesRoundedDown) {
    const struct {
        const char* name;
        std::uint64_t limit;
        std::string message;
    } cases[] = {
        {"no bytes at all", 0, "Reply larger than 1 MB, the memory this computer can spare."},
        {"under one megabyte", 999999,
         "Reply larger than 1 MB, the memory this computer can spare."},
        {"one megabyte", 1000000, "Reply larger than 1 MB, the memory this computer can spare."},
        {"one mebibyte", 1048576, "Reply larger than 1 MB, the memory this computer can spare."},
        {"just under three", 2999999,
         "Reply larger than 2 MB, the memory this computer can spare."},
        {"fifty gigabytes", 50000000000,
         "Reply larger than 50000 MB, the memory this computer can spare."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetError error = replyTooLarge(NetStep::Read, c.limit);
        EXPECT_EQ(error.kind, NetErrorKind::ReplyTooLarge);
        EXPECT_EQ(error.step, NetStep::Read);
        EXPECT_EQ(errorMessage(error), c.message);
    }
}

} // namespace
} // namespace halvo::net

// The one error vocabulary of the rates service client: which step of a call failed and why,
// and the single place that turns such a failure into the user-visible message and error text.
//
// Error contract: nothing here throws except on allocation failure; every error_code, however
// unexpected, classifies into some NetError.
#pragma once

#include "halvo/net/call_report.h"

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace halvo::net {

// The step of a call at which a failure happened.
enum class NetStep { Url, Resolve, Connect, Handshake, Write, Read, Redirect };

// The step's name wherever the call report names it: "failed at connect", and the times of the
// steps that have one ("resolve 1.2 ms, connect 0.4 ms, TLS 3.0 ms").
std::string_view stepName(NetStep step);

enum class NetErrorKind {
    InvalidUrl,        // detail: what is wrong with the URL
    UnsupportedScheme, // detail: the scheme
    InsecureRedirect,  // detail: the location that would leave https
    Socket,            // socketError: Windows Sockets number
    TimedOut,          // one of our own time-outs
    ClosedByPeer,      // the server closed before the reply was complete
    Tls,               // detail: the TLS library's own reason
    HttpStatus,        // detail: the reply's status line
    HeadersTooLarge,   // reply headers over the limit
    MalformedReply,    // detail: what the reply parser rejected
    Other,             // detail: the library's own description
    Cancelled,         // the caller cancelled the call (CallCancel)
    ReplyTooLarge,     // detail: the body's limit in MB (see replyTooLarge)
    OutOfMemory,       // memory for the reply could not be had
};

struct NetError {
    NetErrorKind kind = NetErrorKind::MalformedReply;
    NetStep step = NetStep::Url;
    int socketError = 0;
    std::string detail;
};

// The Windows Sockets number for an errno value; 10107 (system call failure) when none fits.
int socketErrorFromErrno(int errnoValue);

// The description shown under a socket error number; empty for numbers without one.
std::string_view socketErrorDescription(int wsaNumber);

// Classifies a failure reported by Asio, Beast or the TLS layer at the given step.
NetError errorFromCode(NetStep step, const boost::system::error_code& ec);

// A body over its limit of limitBytes. The limit is shown in decimal megabytes (10^6 bytes),
// rounded down so that the figure never promises more than was allowed, and at least 1 so that
// a small limit does not read as none at all.
NetError replyTooLarge(NetStep step, std::uint64_t limitBytes);

// The kind of failure a CallFailure names the error by: a socket error by what it says of the
// host (not found, refused, unreachable), a status by None (the call got its reply). A TLS
// failure is Tls here; whether its certificate was refused is the handshake's to know.
FailureKind failureKind(const NetError& error);

// The failure's message, e.g. "Socket Error # 10061\r\nConnection refused." or a status line.
std::string errorMessage(const NetError& error);

// "Error on request: <message> [ <status> ]", the body text of every failed call.
std::string errorText(std::string_view message, int status);

} // namespace halvo::net

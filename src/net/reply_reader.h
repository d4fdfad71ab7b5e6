// Reading one reply with Beast's parser from any source of bytes: the transport's connection,
// or memory for tests and fuzzing. Interim 100 replies are skipped; the status line and every
// interim head together may take at most 1 MiB; the body has the caller's limit, if any.
//
// Error contract: readReply returns the NetError of a reply that cannot be read (the source's
// own error, a close before the reply is whole, a malformed or oversized head, a body over its
// limit); std::nullopt on success. Only allocation failures, and what the caller's own
// functions throw, may throw.
#pragma once

#include "net_error.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvo::net {

// One reply as read from the wire; interim 100 replies are already skipped.
struct RawReply {
    int status = 0;
    std::string statusLine; // without its line end, exactly as received
    std::optional<std::string> location;
    std::vector<std::string> setCookies;
    std::string contentType;
    // The head as received, status line to the empty line: set as soon as it is whole, so that
    // it is there also when the body then fails. An interim 100 is not kept.
    std::string head;
    std::string body;          // the raw bytes, framing removed
    std::size_t headBytes = 0; // every head read, interim ones included
    std::size_t bodyBytes = 0; // the body as it came, framing included
};

// Appends the next bytes to the reader's buffer. The end of the stream is boost::asio's eof or
// the TLS layer's stream_truncated; any other error ends the reading with that error.
using ReadMore = std::function<boost::system::error_code()>;

// Told once, as soon as the final reply's head (its status line and headers, after any interim
// replies) is complete and before any of its body is read; the reader's caller times the head
// apart from the body with it.
using HeadRead = std::function<void()>;

// Told of the final reply's body as it is stored (framing removed): once when the head is
// whole, with 0 bytes, then whenever the body has grown. `length` is the Content-Length, when
// the reply gave one.
using BodyRead = std::function<void(std::uint64_t stored, std::optional<std::uint64_t> length)>;

struct ReplyWatch {
    HeadRead headRead;
    BodyRead bodyRead;
    // The most body bytes (framing removed) taken: an announced length above it is refused
    // before any body byte is read, any other body when it passes the limit. Empty: no limit.
    std::optional<std::uint64_t> bodyLimit;
};

inline constexpr std::size_t kReplyHeadLimit = 1024 * 1024;

// Reads the next reply: first from what `buffer` still holds, then through readMore, which
// must append to `buffer`. Bytes after the reply stay in buffer.
std::optional<NetError> readReply(boost::beast::flat_buffer& buffer, const ReadMore& readMore,
                                  RawReply& reply, const ReplyWatch& watch);
inline std::optional<NetError> readReply(boost::beast::flat_buffer& buffer,
                                         const ReadMore& readMore, RawReply& reply,
                                         const HeadRead& headRead = {}) {
    return readReply(buffer, readMore, reply, ReplyWatch{headRead, {}, std::nullopt});
}

} // namespace halvo::net

#include "reply_reader.h"

#include "reply_body.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>

#include <new>
#include <stdexcept>
#include <string_view>

namespace halvo::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using boost::system::error_code;

std::string_view firstLine(asio::const_buffer buffer) {
    const std::string_view text(static_cast<const char*>(buffer.data()), buffer.size());
    const std::size_t end = text.find("\r\n");
    return text.substr(0, end);
}

// Longer than any chunk size line, its extensions and a trailer a server has reason to send.
// The parser reads what is pending again at each put (see readMessage), so within the bound a
// line fed a byte at a time still costs the square of its length: an 8 KB one took a second of
// the fuzz build, so the bound is kept short.
constexpr std::size_t kChunkLineLimit = 4 * 1024;

bool isClose(const error_code& ec) {
    return ec == asio::error::eof || ec == ssl::error::stream_truncated;
}

// Hands the buffered bytes to the parser; what Beast throws becomes the read's failure.
std::optional<NetError> putBuffered(http::response_parser<ReplyBody>& parser,
                                    beast::flat_buffer& buffer, error_code& ec, std::size_t& used) {
    try {
        used = parser.put(buffer.data(), ec);
    } catch (const std::length_error& e) {
        // Beast keeps a single field within 64 KiB and says so by throwing.
        return NetError{NetErrorKind::MalformedReply, NetStep::Read, 0, e.what()};
    } catch (const std::bad_alloc&) {
        // The body's growth is what asks for large blocks; the block asked for is not
        // there, and the body so far goes with the call.
        return NetError{NetErrorKind::OutOfMemory, NetStep::Read, 0, {}};
    }
    return std::nullopt;
}

// The head has just ended after headSize bytes: its size is checked, the body is read eagerly
// from here on, and the watch hears of a final reply (isFinal; 100 Continue is not one).
std::optional<NetError> finishHead(http::response_parser<ReplyBody>& parser, std::size_t headSize,
                                   std::size_t headerBudget, const ReplyWatch& watch,
                                   bool& isFinal) {
    // Not eager until here, so the parser stopped at the end of the head and headSize is its
    // size; the parser's own limit restarts at every line.
    if (headSize > headerBudget) {
        return NetError{NetErrorKind::HeadersTooLarge, NetStep::Read, 0, {}};
    }
    parser.eager(true);
    isFinal = parser.get().result_int() != 100;
    if (isFinal && watch.headRead) {
        watch.headRead();
    }
    if (isFinal && watch.bodyRead) {
        const auto length = parser.content_length();
        watch.bodyRead(0, length ? std::optional<std::uint64_t>(*length) : std::nullopt);
    }
    return std::nullopt;
}

// Reads one complete message (an interim one included) into parser; its head may take at
// most headerBudget bytes.
// What the parser leaves unread while it needs more, when that can only grow without end.
std::optional<NetError> unreadTooLong(const http::response_parser<ReplyBody>& parser,
                                      std::size_t consumed, std::size_t unread,
                                      std::size_t headerBudget) {
    // Nor would the parser notice a head that stops growing just past the budget.
    if (!parser.is_header_done() && consumed + unread > headerBudget) {
        return NetError{NetErrorKind::HeadersTooLarge, NetStep::Read, 0, {}};
    }
    // Past the head the parser takes body bytes as they come, so what it leaves is one chunk's
    // size line (with its extensions) or the trailer. It reads that again from its start at
    // each put: fed a byte at a time, a line that never ends (a quoted extension that runs over
    // line ends) cost time by the square of its length.
    if (parser.is_header_done() && unread > kChunkLineLimit) {
        return NetError{NetErrorKind::MalformedReply, NetStep::Read, 0,
                        "chunk line or trailer over 4 KiB"};
    }
    return std::nullopt;
}

std::optional<NetError> readMessage(beast::flat_buffer& buffer, const ReadMore& readMore,
                                    http::response_parser<ReplyBody>& parser,
                                    std::size_t headerBudget, const ReplyWatch& watch,
                                    std::string& statusLine, std::string& head,
                                    std::size_t& consumed, std::size_t& headSize) {
    bool needMore = buffer.size() == 0;
    bool isFinal = false;
    std::uint64_t told = 0;
    while (!parser.is_done()) {
        if (needMore) {
            const error_code ec = readMore();
            if (isClose(ec)) {
                if (!parser.got_some()) {
                    return NetError{NetErrorKind::ClosedByPeer, NetStep::Read, 0, {}};
                }
                error_code eofEc;
                parser.put_eof(eofEc);
                if (eofEc) {
                    return errorFromCode(NetStep::Read, eofEc);
                }
                break;
            }
            if (ec) {
                return errorFromCode(NetStep::Read, ec);
            }
        }
        error_code ec;
        const bool headerWasDone = parser.is_header_done();
        std::size_t used = 0;
        if (auto error = putBuffered(parser, buffer, ec, used)) {
            return error;
        }
        // Not eager before the head is whole, so what the parser took until then is the head.
        if (!headerWasDone && used > 0) {
            head.append(static_cast<const char*>(buffer.data().data()), used);
        }
        if (ec == http::error::body_limit) {
            // Beast checks an announced length when the head is whole, before any of the body.
            return replyTooLarge(NetStep::Read, watch.bodyLimit.value_or(0));
        }
        // The parser takes nothing before the status line is whole, and then takes it at
        // once, with whatever complete header lines follow.
        if (consumed == 0 && used > 0) {
            statusLine = firstLine(buffer.data());
        }
        buffer.consume(used);
        consumed += used;
        if (!headerWasDone && parser.is_header_done()) {
            if (auto error = finishHead(parser, consumed, headerBudget, watch, isFinal)) {
                return error;
            }
            headSize = consumed;
        }
        if (isFinal && watch.bodyRead && parser.get().body().size() != told) {
            told = parser.get().body().size();
            const auto length = parser.content_length();
            watch.bodyRead(told, length ? std::optional<std::uint64_t>(*length) : std::nullopt);
        }
        if (ec == http::error::need_more) {
            if (auto error = unreadTooLong(parser, consumed, buffer.size(), headerBudget)) {
                return error;
            }
            needMore = true;
            continue;
        }
        if (ec) {
            return errorFromCode(NetStep::Read, ec);
        }
        needMore = buffer.size() == 0;
    }
    return std::nullopt;
}

} // namespace

std::optional<NetError> readReply(beast::flat_buffer& buffer, const ReadMore& readMore,
                                  RawReply& reply, const ReplyWatch& watch) {
    std::size_t headerBudget = kReplyHeadLimit;
    std::size_t interimBytes = 0;
    for (;;) {
        http::response_parser<ReplyBody> parser;
        parser.eager(false);
        parser.header_limit(static_cast<std::uint32_t>(headerBudget));
        if (watch.bodyLimit) {
            parser.body_limit(*watch.bodyLimit);
        } else {
            parser.body_limit(boost::none);
        }
        std::string statusLine;
        std::size_t consumed = 0;
        std::size_t headSize = 0;
        std::string head;
        auto error = readMessage(buffer, readMore, parser, headerBudget, watch, statusLine, head,
                                 consumed, headSize);
        if (parser.is_header_done() && parser.get().result_int() != 100) {
            reply.head = std::move(head);
        }
        if (error) {
            return error;
        }
        auto& message = parser.get();
        if (message.result_int() == 100) {
            // An interim reply has no body, so everything it took counts against the headers.
            if (consumed >= headerBudget) {
                return NetError{NetErrorKind::HeadersTooLarge, NetStep::Read, 0, {}};
            }
            headerBudget -= consumed;
            interimBytes += consumed;
            continue;
        }
        reply.status = static_cast<int>(message.result_int());
        reply.statusLine = std::move(statusLine);
        if (const auto location = message.find(http::field::location); location != message.end()) {
            reply.location = std::string(location->value());
        }
        auto [cookie, cookiesEnd] = message.equal_range(http::field::set_cookie);
        for (; cookie != cookiesEnd; ++cookie) {
            reply.setCookies.emplace_back(cookie->value());
        }
        if (const auto type = message.find(http::field::content_type); type != message.end()) {
            reply.contentType = std::string(type->value());
        }
        reply.body = std::move(message.body());
        reply.headBytes = interimBytes + headSize;
        reply.bodyBytes = consumed - headSize;
        return std::nullopt;
    }
}

} // namespace halvo::net

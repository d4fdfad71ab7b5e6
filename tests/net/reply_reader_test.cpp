// The reply reader over bytes from memory: however the bytes are split into reads, one at a time
// included, every reply must come out the same.
#include "reply_reader.h"

#include "support/memory_byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::net {
namespace {

struct Outcome {
    std::optional<NetError> error;
    RawReply reply;
    std::size_t leftOver = 0;
};

// Reads one reply from `bytes`, handed over `piece` bytes per read, then the end of the stream.
Outcome readInPieces(std::string_view bytes, std::size_t piece) {
    boost::beast::flat_buffer buffer;
    test::MemoryByteSource source(bytes, piece);
    Outcome outcome;
    outcome.error = readReply(buffer, source.into(buffer), outcome.reply);
    outcome.leftOver = buffer.size() + source.unread();
    return outcome;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    int status;
    std::string statusLine;
    std::string body;
    std::string contentType = {};
};

TEST(ReplyReader, GivesTheSameReplyHoweverTheBytesAreSplit) {
    const std::string longHeader = "X-Long: " + std::string(70000 - 10, 'v') + "\r\n";
    std::string manyLines;
    for (int i = 0; i < 2000; ++i) {
        manyLines += "X-Line-" + std::to_string(i) + ": " + std::string(400, 'l') + "\r\n";
    }
    const ReaderCase cases[] = {
        {"content length",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 200,
         "HTTP/1.1 200 OK", "{}", "application/json"},
        {"interim replies first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\n"
         "HTTP/1.1 200 Fine\r\nContent-Length: 1\r\n\r\nz",
         200, "HTTP/1.1 200 Fine", "z"},
        {"chunked with a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n2\r\nde\r\n0\r\n"
         "T: 1\r\n\r\n",
         200, "HTTP/1.1 200 OK", "abcde"},
        // Beast 1.81 asserts wrongly when the final chunk comes back with four bytes in hand
        // (a body of no chunks, read a byte at a time).
        {"chunked, no chunk before the final one",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 200, "HTTP/1.1 200 OK",
         ""},
        {"chunked, the final chunk with a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n\r\n", 200,
         "HTTP/1.1 200 OK", ""},
        {"until the end of the stream", "HTTP/1.0 404 Not Found\r\n\r\nmissing", 404,
         "HTTP/1.0 404 Not Found", "missing"},
        {"a head of about 800 KB",
         "HTTP/1.1 201 Created\r\n" + manyLines + "Content-Length: 0\r\n\r\n", 201,
         "HTTP/1.1 201 Created", ""},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Outcome outcome = readInPieces(c.bytes, piece);
            ASSERT_FALSE(outcome.error) << errorMessage(*outcome.error);
            EXPECT_EQ(outcome.reply.status, c.status);
            EXPECT_EQ(outcome.reply.statusLine, c.statusLine);
            EXPECT_EQ(outcome.reply.body, c.body);
            EXPECT_EQ(outcome.reply.contentType, c.contentType);
        }
    }
}

TEST(ReplyReader, LeavesTheBytesAfterAReplyUnread) {
    const Outcome outcome =
        readInPieces("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 200 OK\r\n", 4096);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.reply.body, "abc");
    EXPECT_EQ(outcome.leftOver, 17u); // the next reply's status line
}

// The input with which fuzzing found that assertion: a chunked reply with no chunks, then bytes
// that belong to no message, read a byte at a time. The reply is read as Beast's fixed parser
// reads it, and what follows is left for the caller, as after any reply.
TEST(ReplyReader, ReadsAFinalChunkThatComesAByteAtATime) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: text/pl247\r\n\r\n0\r\n\r\n";
    const std::string after = std::string("\0", 1) + std::string(33, '\xff') + "trailing";
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const Outcome outcome = readInPieces(head + after, piece);
        ASSERT_FALSE(outcome.error) << errorMessage(*outcome.error);
        EXPECT_EQ(outcome.reply.status, 200);
        EXPECT_EQ(outcome.reply.body, "");
        EXPECT_EQ(outcome.reply.contentType, "text/pl247");
        EXPECT_EQ(outcome.leftOver, after.size());
    }
}

// What the parser leaves unread past the head is a chunk's size line or the trailer, which it
// reads again from its start at every put: one that never ends is refused at 4 KiB, however
// it arrives, instead of costing time by the square of its length. Lines up to 4 KiB are read.
TEST(ReplyReader, BoundsAChunkLineOrTrailerThatDoesNotEnd) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string crlfs;
    for (int i = 0; i < 2000; ++i)
        crlfs += "U\r\n";
    std::string trailer;
    for (int i = 0; i < 1000; ++i)
        trailer += "T" + std::to_string(i) + ": v\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"a quoted extension over line ends", head + "5;x=\"" + crlfs, true},
        {"an endless extension", head + "5;x=" + std::string(6000, 'U'), true},
        {"an endless trailer", head + "0\r\n" + trailer, true},
        {"a long extension that ends",
         head + "5;x=" + std::string(3500, 'U') + "\r\nhello\r\n0\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Outcome outcome = readInPieces(c.bytes, piece);
            if (c.refused) {
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(errorMessage(*outcome.error),
                          "Invalid HTTP reply: chunk line or trailer over 4 KiB");
            } else {
                ASSERT_FALSE(outcome.error) << errorMessage(*outcome.error);
                EXPECT_EQ(outcome.reply.body, "hello");
            }
        }
    }
}

TEST(ReplyReader, RefusesHeadsOverOneMebibyteWhereverTheyEnd) {
    // Status line plus header lines, exactly `size` bytes up to and including the empty line.
    const auto headOf = [](std::size_t size) {
        std::string head = "HTTP/1.1 200 OK\r\n";
        while (head.size() + 2 < size) {
            const std::size_t room = size - 2 - head.size();
            const std::string name = "X-" + std::to_string(head.size()) + ": ";
            const std::size_t value =
                room < 2 * (name.size() + 2) + 1000 ? room - name.size() - 2 : 1000;
            head += name + std::string(value, 'h') + "\r\n";
        }
        return head + "\r\n";
    };
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"exactly 1 MiB", headOf(kReplyHeadLimit), false},
        {"one byte more", headOf(kReplyHeadLimit + 1), true},
        {"interim and final head together exactly 1 MiB",
         interim + headOf(kReplyHeadLimit - interim.size()), false},
        {"interim and final head together one byte more",
         interim + headOf(kReplyHeadLimit - interim.size() + 1), true},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1000}, c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Outcome outcome = readInPieces(c.bytes, piece);
            if (c.refused) {
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->kind, NetErrorKind::HeadersTooLarge);
            } else {
                ASSERT_FALSE(outcome.error) << errorMessage(*outcome.error);
                EXPECT_EQ(outcome.reply.statusLine, "HTTP/1.1 200 OK");
            }
        }
    }
}

// The transport times the head apart from the body: it must hear of the final head once, when
// the head is whole and before a byte of the body is asked for; never of an interim head.
TEST(ReplyReader, TellsOfTheFinalHeadOnceBeforeItsBody) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const struct {
        const char* name;
        std::string bytes;
        std::size_t headEnd; // bytes up to the end of the final head
    } cases[] = {
        {"plain head", head + "hello", head.size()},
        {"after two interim heads", interim + interim + head + "hello",
         2 * interim.size() + head.size()},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::beast::flat_buffer buffer;
        test::MemoryByteSource source(c.bytes, 1);
        RawReply reply;
        int told = 0;
        std::size_t handedOverWhenTold = 0;
        const auto error = readReply(buffer, source.into(buffer), reply, [&] {
            ++told;
            handedOverWhenTold = c.bytes.size() - source.unread();
        });
        ASSERT_FALSE(error) << errorMessage(*error);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(handedOverWhenTold, c.headEnd);
    }
}

// The body's limit counts the bytes stored, framing removed, in every framing; an announced
// length over it is refused with the head, before a byte of the body is handed over.
TEST(ReplyReader, HoldsTheBodyToItsLimitInEveryFraming) {
    const std::string ten(10, 'b');
    const std::string head = "HTTP/1.1 200 OK\r\n";
    const std::string chunkedHead = head + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
        std::size_t unread; // of the bytes, when the reading ends a byte at a time
    } cases[] = {
        {"length at the limit", head + "Content-Length: 10\r\n\r\n" + ten, false, 0},
        {"length over the limit, body never read",
         head + "Content-Length: 50000000000\r\n\r\n" + ten + ten, true, 20},
        {"chunked at the limit", chunkedHead + "6\r\nbbbbbb\r\n4\r\nbbbb\r\n0\r\n\r\n", false, 0},
        {"chunked over the limit", chunkedHead + "6\r\nbbbbbb\r\n5\r\nbbbbb\r\n0\r\n\r\n", true,
         12},
        {"until close at the limit", head + "\r\n" + ten, false, 0},
        {"until close over the limit", head + "\r\n" + ten + "b" + ten, true, 10},
    };
    const std::u16string refusedText =
        u"Reply larger than 1 MB, the memory this computer can spare.";
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            boost::beast::flat_buffer buffer;
            test::MemoryByteSource source(c.bytes, piece);
            RawReply reply;
            const auto error =
                readReply(buffer, source.into(buffer), reply, ReplyWatch{{}, {}, 10});
            EXPECT_EQ(error.has_value(), c.refused);
            if (error) {
                EXPECT_EQ(error->kind, NetErrorKind::ReplyTooLarge);
                const std::string message = errorMessage(*error);
                EXPECT_EQ(std::u16string(message.begin(), message.end()), refusedText);
                if (piece == 1) {
                    // Read a byte at a time, the reading stops at the byte that is too many.
                    EXPECT_EQ(source.unread(), c.unread);
                }
            } else {
                EXPECT_EQ(reply.body, ten);
            }
        }
    }
}

// The final head exactly as it came, however it is split into reads, also when its body is
// then refused; an interim head is not part of it.
TEST(ReplyReader, KeepsTheFinalHeadByteForByte) {
    const std::string plain = "HTTP/1.1 200 OK\r\nX-A:  1 \r\nx-a: <b>\xE2\x80\xAE\r\n"
                              "Content-Length: 2\r\n\r\n";
    const std::string folded =
        "HTTP/1.1 200 OK\r\nX-Fold: one\r\n two\r\nContent-Length: 2\r\n\r\n";
    const std::string over = "HTTP/1.1 404 No\r\nContent-Length: 11\r\n\r\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string head;
        bool refused;
    } cases[] = {
        {"values as sent", plain + "{}", plain, false},
        {"after an interim reply", "HTTP/1.1 100 Continue\r\nX-I: 1\r\n\r\n" + plain + "{}", plain,
         false},
        {"a folded line left folded", folded + "{}", folded, false},
        {"a body over its limit", over + std::string(11, 'b'), over, true},
        {"no head whole", "HTTP/1.1 200 OK\r\nX: 1\r\n", "", true},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            boost::beast::flat_buffer buffer;
            test::MemoryByteSource source(c.bytes, piece);
            RawReply reply;
            const auto error =
                readReply(buffer, source.into(buffer), reply, ReplyWatch{{}, {}, 10});
            EXPECT_EQ(error.has_value(), c.refused);
            EXPECT_EQ(reply.head, c.head);
        }
    }
}

// What a progress display is told: 0 when the head is whole, then the body as it grows, never
// backwards, ending at its size; with the announced length, if any, every time.
TEST(ReplyReader, TellsTheBodyAsItGrows) {
    const std::string body = "0123456789abcdef";
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + body, 16},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n012345678\r\n7\r\n9abcdef"
         "\r\n0\r\n\r\n",
         std::nullopt},
        {"after an interim reply",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + body, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::beast::flat_buffer buffer;
        test::MemoryByteSource source(c.bytes, 3);
        RawReply reply;
        std::vector<std::uint64_t> told;
        const auto error =
            readReply(buffer, source.into(buffer), reply,
                      ReplyWatch{{},
                                 [&](std::uint64_t stored, std::optional<std::uint64_t> length) {
                                     told.push_back(stored);
                                     EXPECT_EQ(length, c.length);
                                 },
                                 std::nullopt});
        ASSERT_FALSE(error) << errorMessage(*error);
        ASSERT_GE(told.size(), 3u);
        EXPECT_EQ(told.front(), 0u);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end());
        EXPECT_EQ(told.back(), body.size());
    }
}

} // namespace
} // namespace halvo::net

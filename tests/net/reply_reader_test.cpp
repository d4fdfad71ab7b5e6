// The reply reader over bytes from memory: however the bytes are split into reads, one at a time
// included, every reply must come out the same.
#include "halvo/net/reply_reader.h"

#include "support/memory_byte_source.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

} // namespace
} // namespace halvo::net

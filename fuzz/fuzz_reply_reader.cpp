// The reply reader alone, over bytes from memory (no sockets, so many times faster than the
// whole client over loopback in fuzz_http_reply): the first input byte chooses how many bytes
// each read hands over, the rest is the stream, which then ends. A reply that is read must be
// consistent with the bytes it came from; then its body goes through the charset decoding.
#include "body_decoder.h"
#include "reply_reader.h"
#include "support/memory_byte_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // 0 hands over everything at once; otherwise 1 to 255 bytes per read.
    const std::size_t piece = data[0] == 0 ? size : data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    boost::beast::flat_buffer buffer;
    halvo::test::MemoryByteSource source(bytes, piece);
    halvo::net::RawReply reply;
    const auto error = halvo::net::readReply(buffer, source.into(buffer), reply);
    if (error) {
        (void)halvo::net::errorMessage(*error);
        return 0;
    }
    // A final reply: a status line that starts the way HTTP's does, never an interim 100,
    // and no more body than there were bytes.
    if (reply.status == 100 || reply.status < 0 || reply.status > 999 ||
        !reply.statusLine.starts_with("HTTP/1.") || reply.body.size() > bytes.size() ||
        reply.statusLine.find("\r\n") != std::string::npos) {
        __builtin_trap();
    }
    (void)halvo::net::decodeBody(reply.body, reply.contentType);
    return 0;
}

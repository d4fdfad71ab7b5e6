// Bytes from memory for the reply reader, as a connection would hand them over: `piece` bytes
// per read (fewer at the end), then the end of the stream.
#pragma once

#include "reply_reader.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace halvo::test {

class MemoryByteSource {
public:
    MemoryByteSource(std::string_view bytes, std::size_t piece) : FBytes(bytes), FPiece(piece) {}

    // The reader's ReadMore, appending to buffer; valid while this source lives.
    net::ReadMore into(boost::beast::flat_buffer& buffer) {
        return [this, &buffer]() -> boost::system::error_code {
            if (FAt == FBytes.size()) {
                return boost::asio::error::eof;
            }
            const std::size_t n = std::min(FPiece, FBytes.size() - FAt);
            const auto space = buffer.prepare(n);
            std::copy_n(FBytes.data() + FAt, n, static_cast<char*>(space.data()));
            buffer.commit(n);
            FAt += n;
            return {};
        };
    }

    // Bytes not handed over yet.
    std::size_t unread() const { return FBytes.size() - FAt; }

private:
    std::string_view FBytes;
    std::size_t FPiece;
    std::size_t FAt = 0;
};

} // namespace halvo::test

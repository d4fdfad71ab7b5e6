// Bytes from memory for the reply reader, as a connection would hand them over: `piece` bytes
// per read (fewer at the end), then the end of the stream.
#pragma once

#include "halvo/net/reply_reader.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace halvo::test {

class MemoryByteSource {
public:
    MemoryByteSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

    // The reader's ReadMore, appending to buffer; valid while this source lives.
    net::ReadMore into(boost::beast::flat_buffer& buffer) {
        return [this, &buffer]() -> boost::system::error_code {
            if (at_ == bytes_.size()) {
                return boost::asio::error::eof;
            }
            const std::size_t n = std::min(piece_, bytes_.size() - at_);
            const auto space = buffer.prepare(n);
            std::copy_n(bytes_.data() + at_, n, static_cast<char*>(space.data()));
            buffer.commit(n);
            at_ += n;
            return {};
        };
    }

    // Bytes not handed over yet.
    std::size_t unread() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

} // namespace halvo::test

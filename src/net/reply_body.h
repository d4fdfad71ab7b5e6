// The Beast body type under which Transport reads a reply: the raw bytes in one std::string,
// as with Beast's string_body, but grown for large bodies without a reallocation per doubling
// when the length is not announced, and with huge-page advice once the body is large.
//
// Error contract: as string_body: a body larger than a std::string can hold is
// http::error::buffer_overflow; growth that cannot be allocated throws std::bad_alloc.
#pragma once

#include "halvo/memory/large_memory.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace halvo::net {

struct ReplyBody {
    using value_type = std::string;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    // The most reserved ahead of the data for an announced length; larger bodies grow by
    // doubling from there.
    static constexpr std::uint64_t kMaxUpFront = 64 * 1024 * 1024;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : FBody(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (!length) {
                return;
            }
            if (*length > FBody.max_size()) {
                ec = boost::beast::http::error::buffer_overflow;
                return;
            }
            // An announced length is only a claim: memory follows what has arrived, so a
            // server cannot make the client reserve (or fail on) more than a bounded amount.
            reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kMaxUpFront)));
        }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
            const std::size_t extra = boost::asio::buffer_size(buffers);
            const std::size_t size = FBody.size();
            if (extra > FBody.max_size() - size) {
                ec = boost::beast::http::error::buffer_overflow;
                return 0;
            }
            ec = {};
            if (size + extra > FBody.capacity()) {
                // Doubling, as std::string would, but through reserve so that the new block
                // gets the advice before it is written.
                reserve(std::max(size + extra, std::min(FBody.max_size(), 2 * FBody.capacity())));
            }
            // Growth writes zeros first; a piece at a time they are still in the cache when
            // the copy overwrites them.
            FBody.resize(size + extra);
            char* to = FBody.data() + size;
            for (const auto piece : boost::beast::buffers_range_ref(buffers)) {
                std::memcpy(to, piece.data(), piece.size());
                to += piece.size();
            }
            return extra;
        }

        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        void reserve(std::size_t bytes) {
            FBody.reserve(bytes);
            halvo::adviseHugePages(FBody.data(), FBody.capacity());
        }

        value_type& FBody;
    };
};

} // namespace halvo::net

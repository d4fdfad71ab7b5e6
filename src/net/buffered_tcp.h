// The stream under TLS: the TCP stream read ahead in large pieces (see kTlsReadAhead in
// transport.cpp).
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffered_read_stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <cstddef>
#include <utility>

namespace halvo::net {

// Beast's read-buffering stream over the TCP stream, with what Asio's TLS stream requires of
// the layer under it: access to the socket, and zero-byte reads that finish at once.
class BufferedTcp : public boost::beast::buffered_read_stream<boost::beast::tcp_stream&,
                                                              boost::beast::flat_buffer> {
public:
    using lowest_layer_type = boost::beast::tcp_stream::socket_type;
    using buffered_read_stream::buffered_read_stream;
    lowest_layer_type& lowest_layer() noexcept { return next_layer().socket(); }
    const lowest_layer_type& lowest_layer() const noexcept { return next_layer().socket(); }

    // The TLS stream reads zero bytes to defer the completion of an operation that needed no
    // input. A socket completes such a read at once; the buffered stream would wait for data
    // and, at the peer's close, report the end of the stream over the bytes already decrypted.
    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        if (boost::asio::buffer_size(buffers) == 0) {
            boost::asio::post(get_executor(), boost::beast::bind_front_handler(
                                                  std::forward<Handler>(handler),
                                                  boost::system::error_code{}, std::size_t{0}));
            return;
        }
        buffered_read_stream::async_read_some(buffers, std::forward<Handler>(handler));
    }
};

} // namespace halvo::net

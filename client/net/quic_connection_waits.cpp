// The waits a writer may make on a stream's progress before it writes.
#include "client/net/quic_connection.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "client/net/round_trip_bytes.hpp"

namespace ov::client {

std::uint64_t QuicConnection::round_trip_bytes_now() const {
    ngtcp2_conn_stat stat;
    ngtcp2_conn_get_conn_stat(conn_.get(), &stat);
    // Towards a peer on this machine the congestion window alone bounds what goes out.
    const auto limit = peer_on_loopback() ? std::nullopt : in_flight_limit_.bytes();
    return round_trip_bytes(stat, limit);
}

asio::awaitable<bool> QuicConnection::until_little_waits(std::shared_ptr<StreamState> stream,
                                                         std::chrono::steady_clock::duration longest) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer deadline(strand_, longest);
    const auto little_waits = [&] { return stream->unsent_bytes() <= round_trip_bytes_now(); };
    // What the peer acknowledges makes room for the next pass to send.
    while (!stream_write_error(*stream) && !little_waits()) {
        const auto woken = co_await (send_space_.wait() ||
                                     deadline.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
        if (woken.index() == 1) co_return false;
    }
    co_return little_waits();
}

asio::awaitable<bool> QuicConnection::until_little_unacked(std::shared_ptr<StreamState> stream) {
    // What is in flight counts here too: twice what may wait unsent, so that
    // a path of several megabits a second still runs full, while the queue of
    // a slow link holds little of it.
    const auto little_unacked = [&] { return stream->unacked() <= 2 * round_trip_bytes_now(); };
    while (!stream_write_error(*stream) && !little_unacked()) co_await send_space_.wait();
    co_return little_unacked();
}

asio::awaitable<bool> QuicConnection::until_unacked_within(std::shared_ptr<StreamState> stream,
                                                           std::uint64_t bytes) {
    while (!stream_write_error(*stream) && stream->unacked() > bytes) co_await send_space_.wait();
    co_return stream->unacked() <= bytes;
}

}  // namespace ov::client

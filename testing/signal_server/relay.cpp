#include "testing/signal_server/relay.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <memory>
#include <utility>
#include <vector>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"

namespace ov::testing {
namespace {

// Passes `piece` on once what `to`'s reader has not acknowledged is small.
asio::awaitable<Result<void>> pass_on(client::QuicSendStream& to, std::vector<std::uint8_t> piece) {
    co_await to.until_unacked_within(relay_ahead_bytes);
    co_return co_await to.write_all(std::move(piece));
}

// Bytes are passed on as they arrive, whatever frames they belong to, and
// only as fast as `to`'s reader acknowledges them: while a write waits,
// nothing more is read from `from`, so its sender is held by its
// flow-control credit. What the relay holds of a direction is `from`'s
// window, one piece and `relay_ahead_bytes`, beyond what `to`'s reader has
// acknowledged.
//
// A write that waits on a reader who stopped reading still hears `from`'s
// sender give up: its reset is passed on at once, not once the reader reads
// again. A sender that finished its stream gave up nothing: once the end
// has arrived, what the relay holds of it goes on to the reader and is
// finished there, even when the sender resets it or its connection ends.
// Whichever way the copy ends, `from` is dropped on return: what the relay
// holds of it and what its sender still sends are discarded and credited,
// never held against the sender's connection.
asio::awaitable<void> copy_bytes(std::unique_ptr<client::QuicRecvStream> from,
                                 std::unique_ptr<client::QuicSendStream> to) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
        auto piece = co_await from->read_some(relay_piece_bytes);
        if (!piece.ok()) {
            to->reset(relay_broken);
            co_return;
        }
        if (piece->empty()) {
            static_cast<void>(co_await to->finish());
            co_return;
        }
        auto written = co_await (pass_on(*to, std::move(*piece)) || from->wait_broken());
        if (written.index() == 1) {
            to->reset(relay_broken);
            co_return;
        }
        if (!std::get<0>(written).ok()) {
            // The reader asked for no more, or is gone: so is its sender.
            from->stop(relay_broken);
            co_return;
        }
    }
}

}  // namespace

std::shared_ptr<const proto::TransportConfig> relay_transport() {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->stream_receive_window = relay_window_bytes;
    transport->stream_send_backlog = 64 * 1024;
    return transport;
}

void splice(client::QuicStream a, client::QuicStream b) {
    auto& runtime = client::Runtime::get();
    runtime.spawn("relay copy", copy_bytes(std::move(a.recv), std::move(b.send)));
    runtime.spawn("relay copy", copy_bytes(std::move(b.recv), std::move(a.send)));
}

void refuse(client::QuicStream stream) {
    stream.send->reset(relay_refused);
    // Dropping the receive half discards and credits what the peer still
    // sends; the reset above is what tells it of the refusal.
}

}  // namespace ov::testing

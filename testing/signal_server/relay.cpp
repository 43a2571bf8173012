#include "testing/signal_server/relay.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <memory>
#include <utility>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"
#include "proto/framing/frame.hpp"

namespace ov::testing {
namespace {

// The streams carry nothing but frames (the peer session after JoinRelay),
// so whole frames are moved: each read waits for exactly what it needs.
//
// A write that waits on a reader who stopped reading still hears `from`'s
// sender give up: its reset is passed on at once, not once the reader reads
// again. Whichever way the copy ends, `from` is dropped on return: what the
// relay holds of it and what its sender still sends are discarded and
// credited, never held against the sender's connection.
asio::awaitable<void> copy_frames(std::unique_ptr<client::QuicRecvStream> from,
                                  std::unique_ptr<client::QuicSendStream> to) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
        auto frame = co_await proto::read_frame_to_pass_on(*from);
        if (!frame.ok()) {
            to->reset(relay_broken);
            co_return;
        }
        if (!*frame) {
            static_cast<void>(co_await to->finish());
            co_return;
        }
        auto written = co_await (proto::write_frame(*to, std::move(**frame)) || from->wait_broken());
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

void splice(client::QuicStream a, client::QuicStream b) {
    auto& runtime = client::Runtime::get();
    runtime.spawn("relay copy", copy_frames(std::move(a.recv), std::move(b.send)));
    runtime.spawn("relay copy", copy_frames(std::move(b.recv), std::move(a.send)));
}

void refuse(client::QuicStream stream) {
    stream.send->reset(relay_refused);
    // Dropping the receive half discards and credits what the peer still
    // sends; the reset above is what tells it of the refusal.
}

}  // namespace ov::testing

/*
 * Carries stream calls from the caller's thread to the connection's strand, where the shared
 * StreamState is worked on. Calls with a result go through run_on and resume the caller on its own
 * executor; reset, stop and the destructors post a handler and return at once. Those handlers hold
 * copies of both pointers, so the connection and the state outlive the stream object.
 */
#include "client/net/quic_stream.hpp"

#include "client/net/quic_connection.hpp"

#include "client/net/run_on.hpp"
#include "proto/framing/frame.hpp"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace ov::client {

QuicSendStream::~QuicSendStream() {
    // Set by finish and reset, so that dropping the stream after a reset does not also finish it.
    if (done_) return;
    asio::post(connection_->strand(),
               [connection = connection_, state = state_] { connection->finish(state); });
}

asio::awaitable<Result<void>> QuicSendStream::write_all(std::vector<std::uint8_t> bytes) {
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    co_return co_await run_on(connection_->strand(), connection_->write_all(state_, std::move(shared)));
}

asio::awaitable<Result<void>> QuicSendStream::finish() {
    // An awaitable starts only when awaited: one that is dropped unawaited leaves the flag false,
    // and the destructor still finishes the stream.
    done_ = true;
    // The pointers are parameters, not captures, because the coroutine frame owns its parameters
    // while captures would live in the lambda object.
    auto on_strand = [](std::shared_ptr<QuicConnection> connection,
                        std::shared_ptr<StreamState> state) -> asio::awaitable<Result<void>> {
        // Checked on the strand with no suspension before finish, so no other strand work can come
        // between the two.
        if (auto error = connection->stream_write_error(*state)) co_return *error;
        connection->finish(state);
        co_return Result<void>{};
    };
    co_return co_await run_on(connection_->strand(), on_strand(connection_, state_));
}

asio::awaitable<void> QuicSendStream::until_little_waits(std::chrono::steady_clock::duration longest) {
    (void)co_await run_on(connection_->strand(), connection_->until_little_waits(state_, longest));
}

asio::awaitable<void> QuicSendStream::until_little_unacked() {
    (void)co_await run_on(connection_->strand(), connection_->until_little_unacked(state_));
}

asio::awaitable<void> QuicSendStream::until_unacked_within(std::uint64_t bytes) {
    (void)co_await run_on(connection_->strand(), connection_->until_unacked_within(state_, bytes));
}

void QuicSendStream::reset(std::uint64_t code) {
    done_ = true;
    asio::post(connection_->strand(),
               [connection = connection_, state = state_, code] { connection->reset(state, code); });
}

QuicRecvStream::~QuicRecvStream() {
    asio::post(connection_->strand(),
               [connection = connection_, state = state_] { connection->discard_incoming(state); });
}

// `out` is a view, so the caller's buffer must stay alive until the read completes.
asio::awaitable<Result<bool>> QuicRecvStream::read_exact(std::span<std::uint8_t> out) {
    co_return co_await run_on(connection_->strand(), connection_->read_exact(state_, out));
}

asio::awaitable<Result<std::vector<std::uint8_t>>> QuicRecvStream::read_some(std::size_t most) {
    co_return co_await run_on(connection_->strand(), connection_->read_some(state_, most));
}

void QuicRecvStream::stop(std::uint64_t code) {
    asio::post(connection_->strand(),
               [connection = connection_, state = state_, code] { connection->stop_sending(state, code); });
}

asio::awaitable<void> QuicRecvStream::wait_broken() {
    auto on_strand = [](std::shared_ptr<QuicConnection> connection,
                        std::shared_ptr<StreamState> state) -> asio::awaitable<bool> {
        // Once the end has arrived the loop goes on whatever else happens, so a caller must not
        // count on this completing. Without the end, a reset code or an ended connection leaves
        // the loop.
        while (state->fin_received() || (!state->reset_code() && !connection->ended_))
            co_await state->readable().wait();
        // run_on keeps its result in an optional, which cannot hold void, so a value is returned
        // and ignored.
        co_return true;
    };
    co_await run_on(connection_->strand(), on_strand(connection_, state_));
}

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> QuicRecvStream::read_frame(
    std::size_t lead) {
    // Both reads run on the strand already: no hop to it and back for each.
    auto read_on_strand = [connection = connection_, state = state_](std::span<std::uint8_t> out) {
        return connection->read_exact(state, out);
    };
    auto frame = proto::read_frame_with(read_on_strand, lead);
    co_return co_await run_on(connection_->strand(), std::move(frame));
}

}  // namespace ov::client

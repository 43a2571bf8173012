#include "client/viewer/session_writer.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>
#include <variant>

#include "client/lib/runtime.hpp"
#include "client/net/write_behind.hpp"
#include "client/viewer/file_data_turn.hpp"
#include "client/viewer/process_clock.hpp"
#include "client/viewer/trickled_writes.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client::viewer {
namespace {

constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);

// Notes a ping just handed to the stream, which the writer took up at
// `taken_at`: nothing was written after it yet, so its bytes end where the
// stream's do.
void note_ping(const WriterInputs& inputs, std::uint64_t time_us,
               std::chrono::steady_clock::time_point taken_at) {
    const std::shared_ptr<const proto::SendProgress> progress = inputs.stream->progress();
    inputs.pings->written(time_us, progress ? progress->written.load() : 0, taken_at);
}

// Runs `write`, a write of the lane's, telling `lane` when it begins and
// when the stream has taken it whole.
asio::awaitable<Result<void>> noted(asio::awaitable<Result<void>> write, std::shared_ptr<LaneWrites> lane) {
    lane->started();
    Result<void> written = co_await std::move(write);
    if (written.ok()) lane->finished(LaneWrites::Clock::now());
    co_return written;
}

}  // namespace

asio::awaitable<void> run_writer(WriterInputs inputs) {
    using namespace asio::experimental::awaitable_operators;
    using Clock = std::chrono::steady_clock;

    asio::steady_timer timer(co_await asio::this_coro::executor);
    Clock::time_point next_ping = Clock::now();
    bool first_ping = true;
    bool lane_open = true;
    // File data is written behind: the next chunk is sealed while the
    // stream takes the last one. Everything else waits for it and is
    // written before the writer goes on, as soon as possible.
    WriteBehind file_data(Runtime::get().executor());
    // The lane's message, held until its turn: it is sealed only then, so
    // that whatever is sealed before it goes first.
    std::optional<proto::ViewerToHost> held;
    FileDataTurn turn;
    bool turn_come = false;
    TrickledWrites file_stream(inputs.stream);

    for (;;) {
        if (inputs.stop.closed()) break;
        // Before the queue is looked at: a ping taken up now follows all
        // that was queued by then.
        const Clock::time_point looked_at = Clock::now();
        std::optional<proto::ViewerToHost> message = inputs.queue.try_pop();
        if (!message && inputs.queue.closed()) break;
        if (!message && Clock::now() >= next_ping) {
            message = proto::to_host::Ping{first_ping ? proto::to_host::Ping::file_probe
                                                      : micros_since_process_start()};
            first_ping = false;
            next_ping += inputs.ping_period;
        }
        if (!message && lane_open && !held) {
            held = inputs.lane.try_pop();
            if (held) turn.held(Clock::now());
            if (!held && inputs.lane.closed()) lane_open = false;
        }
        bool from_lane = false;
        if (!message && held && turn_come) {
            message = std::move(held);
            held.reset();
            turn_come = false;
            from_lane = true;
            turn.file_data_written(Clock::now());
        }
        if (!message && !file_data.idle()) {
            // Nothing else to do: learn how the last file write went.
            Result<void> written = co_await file_data.wait();
            if (!written.ok()) {
                inputs.failed(std::move(written).error());
                break;
            }
            continue;
        }
        if (!message) {
            timer.expires_at(next_ping);
            if (held) {
                auto woken = co_await (inputs.queue.async_wait(wait_token) || timer.async_wait(wait_token) ||
                                       inputs.stop.async_wait(wait_token) || turn.wait(*inputs.stream));
                turn_come = woken.index() == 3;
            } else if (lane_open) {
                co_await (inputs.queue.async_wait(wait_token) || timer.async_wait(wait_token) ||
                          inputs.lane.async_wait(wait_token) || inputs.stop.async_wait(wait_token));
            } else {
                co_await (inputs.queue.async_wait(wait_token) || timer.async_wait(wait_token) ||
                          inputs.stop.async_wait(wait_token));
            }
            continue;
        }
        proto::SendStream& to = from_lane ? static_cast<proto::SendStream&>(file_stream) : *inputs.stream;
        auto writing = proto::write_sealed(to, inputs.sealer, *message);
        if (from_lane && inputs.lane_writes) writing = noted(std::move(writing), inputs.lane_writes);
        auto sending = file_data.write(std::move(writing), from_lane);
        Result<void> written = co_await std::move(sending);
        if (!written.ok()) {
            inputs.failed(std::move(written).error());
            break;
        }
        if (std::holds_alternative<proto::to_host::Input>(*message)) turn.input_written(Clock::now());
        if (auto* ping = std::get_if<proto::to_host::Ping>(&*message))
            note_ping(inputs, ping->time_us, looked_at);
        if (std::holds_alternative<proto::to_host::Close>(*message)) break;
    }
    (void)co_await file_data.wait();
    (void)co_await inputs.stream->finish();
}

}  // namespace ov::client::viewer

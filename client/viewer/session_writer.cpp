#include "client/viewer/session_writer.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>
#include <variant>

#include "client/viewer/process_clock.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client::viewer {
namespace {

constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

asio::awaitable<void> run_writer(WriterInputs inputs) {
    using namespace asio::experimental::awaitable_operators;
    using Clock = std::chrono::steady_clock;

    asio::steady_timer timer(co_await asio::this_coro::executor);
    Clock::time_point next_ping = Clock::now();
    bool first_ping = true;
    bool lane_open = true;

    for (;;) {
        std::optional<proto::ViewerToHost> message = inputs.queue.try_pop();
        if (!message && inputs.queue.closed()) break;
        if (!message && Clock::now() >= next_ping) {
            message = proto::to_host::Ping{first_ping ? proto::to_host::Ping::file_probe
                                                      : micros_since_process_start()};
            first_ping = false;
            next_ping += inputs.ping_period;
        }
        if (!message && lane_open) {
            message = inputs.lane.try_pop();
            if (!message && inputs.lane.closed()) lane_open = false;
        }
        if (!message) {
            timer.expires_at(next_ping);
            if (lane_open) {
                co_await (inputs.queue.async_wait(wait_token) || timer.async_wait(wait_token) ||
                          inputs.lane.async_wait(wait_token));
            } else {
                co_await (inputs.queue.async_wait(wait_token) || timer.async_wait(wait_token));
            }
            continue;
        }
        Result<void> written = co_await proto::write_sealed(*inputs.stream, inputs.sealer, *message);
        if (!written.ok()) {
            inputs.failed(std::move(written).error());
            break;
        }
        if (std::holds_alternative<proto::to_host::Close>(*message)) break;
    }
    (void)co_await inputs.stream->finish();
}

}  // namespace ov::client::viewer

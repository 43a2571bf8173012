#include "client/viewer/file_data_turn.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace ov::client::viewer {

asio::awaitable<void> FileDataTurn::wait(proto::SendStream& stream) const {
    if (beside_input(Clock::now())) {
        const Clock::time_point quiet_at =
            std::min(*last_input_ + input_quiet, held_since_ + longest_beside_input);
        asio::steady_timer quiet(co_await asio::this_coro::executor, quiet_at);
        co_await quiet.async_wait(asio::use_awaitable);
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point latest = held_since_ + (beside_input(now) ? longest_beside_input : longest);
    co_await stream.until_little_waits(std::max<Clock::duration>(latest - now, Clock::duration::zero()));
}

}  // namespace ov::client::viewer

/*
 * Holds back a message of file data in two stages: a timer runs until recent input lets it go,
 * then the stream is waited on for whatever remains of the message's longest hold.
 */
#include "client/viewer/file_data_turn.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace ov::client::viewer {

std::optional<FileDataTurn::Clock::time_point> FileDataTurn::input_lets_go_at() const {
    if (!last_input_) return std::nullopt;
    // File data written after the last input has used up this pause: with input at 0 s and data at
    // 0.4 s, the next message waits until 5 s.
    const bool pause_had_its_share = last_file_data_ && *last_file_data_ > *last_input_;
    const Clock::time_point quiet_at = *last_input_ + (pause_had_its_share ? away : input_quiet);
    return std::min(quiet_at, held_since_ + longest_beside_input);
}

asio::awaitable<void> FileDataTurn::wait(proto::SendStream& stream) const {
    const std::optional<Clock::time_point> lets_go_at = input_lets_go_at();
    if (lets_go_at && *lets_go_at > Clock::now()) {
        asio::steady_timer quiet(co_await asio::this_coro::executor, *lets_go_at);
        co_await quiet.async_wait(asio::use_awaitable);
    }
    // Read afresh, because the timer may have used up part of the hold.
    const Clock::time_point now = Clock::now();
    const bool person_there = last_input_ && now - *last_input_ < away;
    const Clock::time_point latest = held_since_ + (person_there ? longest_beside_input : longest);
    co_await stream.until_little_waits(std::max<Clock::duration>(latest - now, Clock::duration::zero()));
}

}  // namespace ov::client::viewer

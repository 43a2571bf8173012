#pragma once

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <optional>

#include "client/viewer/end_signal.hpp"
#include "client/viewer/report_pace.hpp"

namespace ov::client::viewer {

// One wait of a transfer worker with nothing ready to take: gives the
// progress report `pace` held back once it is due, and completes when
// `commands` or `events` may have something, the session ends, `deadline`
// passes or the held report falls due. The worker then looks again.
template <class Commands, class Events>
asio::awaitable<void> wait_for_input(asio::steady_timer& timer, Commands& commands, Events& events,
                                     EndSignal& session_end, ReportPace& pace,
                                     std::optional<ReportPace::Clock::time_point> deadline) {
    using namespace asio::experimental::awaitable_operators;
    constexpr auto wait_token = asio::experimental::as_tuple(asio::use_awaitable);
    pace.give_due();
    ReportPace::Clock::time_point wake = deadline.value_or(ReportPace::Clock::time_point::max());
    if (const std::optional<ReportPace::Clock::time_point> due = pace.due()) wake = std::min(wake, *due);
    timer.expires_at(wake);
    co_await (commands.async_wait(wait_token) || events.async_wait(wait_token) ||
              timer.async_wait(wait_token) || session_end.async_wait(wait_token));
}

}  // namespace ov::client::viewer

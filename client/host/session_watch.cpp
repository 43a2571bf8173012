#include "client/host/session_watch.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "client/host/session_reasons.hpp"

namespace ov::client {
namespace {

// How long a viewer that acknowledges nothing must also have sent nothing
// to count as gone: our viewers ping every second.
constexpr std::chrono::seconds gone_quiet{3};

// Why the viewer is given up at `now`, if it is.
std::optional<std::string_view> give_up_reason(ViewerChannel& channel, const ReaderWait& reader,
                                               PeerPresence& presence, ReaderWait::Clock::time_point now) {
    const auto silent = std::min(reader.waited(now), now - presence.look(now).arrived);
    if (silent > viewer_silence_limit) return viewer_silent_reason;
    if (!channel.frames_in_transport.silent(now)) return std::nullopt;
    // A viewer that acknowledges nothing and has fallen quiet too is gone
    // (stopped, or its path lost), not a reader that holds what it was sent.
    const bool gone = !channel.frames_in_transport.held_at_credit() && silent > gone_quiet;
    return gone ? viewer_silent_reason : viewer_stalled_reason;
}

}  // namespace

asio::awaitable<void> watch_session(std::shared_ptr<ViewerChannel> channel,
                                    std::shared_ptr<const ReaderWait> reader, PeerPresence presence) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(watch_period);
        co_await timer.async_wait(asio::use_awaitable);
        if (const auto reason = give_up_reason(*channel, *reader, presence, ReaderWait::Clock::now())) {
            channel->request_end({std::string(*reason), false});
            co_return;
        }
    }
}

}  // namespace ov::client

#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>

#include "client/host/session_reader.hpp"
#include "client/host/viewer_channel.hpp"
#include "client/net/peer_presence.hpp"

namespace ov::client {

// How long the reader may wait for the viewer's next frame. Our viewers ping
// every second and give a silent host up after 10 s; a little more here lets
// the viewer, whose user sees it, give up first.
inline constexpr std::chrono::seconds viewer_silence_limit{15};
// How often the watch on a session looks.
inline constexpr std::chrono::seconds watch_period{1};

// Watches a session, whatever its loop awaits and whether or not the host
// sends video, and asks it to end (once, then returns) when its viewer
// - has sent nothing for `viewer_silence_limit` while the reader waited for
//   it: `viewer_silent_reason`. A byte of its stream that arrives counts
//   (`presence`, of the viewer's stream), a message still arriving
//   included. What its transport acknowledges of the host's stream does not:
//   our viewers ping every second, so a viewer whose stream brings nothing
//   for the limit while its transport acknowledges has a session that no
//   longer answers;
// - has taken nothing for `FrameBacklog::max_silence` of what the host
//   wrote: `viewer_stalled_reason`.
// Runs until then or until it is aborted.
asio::awaitable<void> watch_session(std::shared_ptr<ViewerChannel> channel,
                                    std::shared_ptr<const ReaderWait> reader, PeerPresence presence);

}  // namespace ov::client

#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <string>

#include "client/host/session_reader.hpp"
#include "client/host/shared.hpp"
#include "client/host/viewer_channel.hpp"
#include "client/lib/bounded_queue.hpp"
#include "client/share/share_worker.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// How long a session asked to end from the host's side lets its writer go on
// before it ends.
inline constexpr std::chrono::milliseconds end_drain_pause{150};

struct SessionLoopInputs {
    std::shared_ptr<Shared> shared;
    std::string session_id;
    bool direct = false;
    // The session's own way into its channel; its end requests arrive on `ends`.
    std::shared_ptr<ViewerChannel> channel;
    QueueReceiver<EndRequest> ends;
    // The session's own sender of the control queue.
    QueueSender<proto::HostToViewer> control;
    // The viewer's frames, from `read_viewer`, and what opens them.
    QueueReceiver<ViewerFrame> frames;
    proto::Opener opener;
    // Answers the viewer's shared-folder requests; dropped with the loop.
    share::ShareWorker share;
};

// Acts on every message of the viewer until the session ends, and gives the
// reason it ended with: the viewer's `Close` or the end of its stream, a
// read failure's text, or an end request (after `end_drain_pause` when it
// asks for one). When a frame and an end request are both ready, neither is
// preferred; an end request is never lost, and a frame that would end the
// session while one is waiting ends it with the request's reason instead.
// The viewer's key frame requests reach the application as `KeyframeAnswers`
// lets them.
asio::awaitable<std::string> run_session_loop(SessionLoopInputs inputs);

}  // namespace ov::client

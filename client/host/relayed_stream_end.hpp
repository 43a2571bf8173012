#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "client/host/closing_streams.hpp"
#include "client/host/viewer_channel.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// The application error code a relayed stream is ended with at the session's end.
inline constexpr std::uint64_t session_over_code = 0;

// How long the server has to take a relayed session's last words (the
// `Closed` its writer writes last, and the stream's end) before the stream
// is reset: what a relay holds of a slow link for the viewer must make room
// for them first (seconds of it), and a viewer that reads nothing more
// keeps the stream's slot no longer than this. A stop waits less
// (`Host::stop`).
inline constexpr std::chrono::milliseconds last_words_grace{5000};

// Ends a relayed session's stream, whose slot on the server's connection is
// one of few: the viewer is asked at once to send no more, and the host's
// direction, once the writer has finished it after the session's last words
// and the server has taken all of it, is left finished: the relay passes it
// on whole, and the viewer reads the host's words. A session that told the
// viewer nothing, or whose last words are not taken within
// `last_words_grace`, has it reset. `streams` counts the stream meanwhile.
// Never waits: the grace runs on a task of its own.
void end_relayed_stream(std::shared_ptr<proto::SendStream> send, std::shared_ptr<proto::RecvStream> recv,
                        std::shared_ptr<const ViewerChannel> channel,
                        std::shared_ptr<ClosingStreams> streams);

}  // namespace ov::client

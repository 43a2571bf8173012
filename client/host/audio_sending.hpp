#pragma once

#include <optional>
#include <string_view>

#include "client/host/shared.hpp"
#include "client/lib/bounded_queue.hpp"
#include "proto/messages/peer.hpp"

// The host's answer to a viewer asking for its sound.
namespace ov::client {

inline constexpr std::string_view audio_refused = "El otro equipo no permite oír su sonido";

// Acts on `SetAudio` {on} from the viewer of `session_id` and gives the
// `AudioState` to answer with. On: refused unless the application allows
// the viewer to hear this computer; otherwise sending starts (or goes on)
// for this session, its packets tried into `control` and dropped when the
// queue has no room. Off: sending stops if it is this session's.
// A session that is no longer the attached viewer's, or that was asked to
// end, gets no answer and switches nothing on: the sound stays with the
// session that has it.
std::optional<proto::to_viewer::AudioState> switch_audio(Shared& shared, std::string_view session_id, bool on,
                                                         const QueueSender<proto::HostToViewer>& control);

}  // namespace ov::client

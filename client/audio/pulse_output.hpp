#pragma once

#include <memory>

#include "client/audio/jitter.hpp"
#include "client/audio/output_link.hpp"

namespace ov::client::audio {

// The output thread's work on PulseAudio: connects to the sound server,
// plays `jitter` on the default sink at the sink's rate and channel count
// with a short server-side buffer, reports the opening through `link`, and
// returns once the link asks it to stop (or the opening failed).
void play_on_default_device(OutputLink& link, std::shared_ptr<Jitter> jitter);

}  // namespace ov::client::audio

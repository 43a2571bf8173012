#pragma once

#include "app/core/peer_caused_log.hpp"

namespace ov::app {

// The host's log lines that a viewer can cause as often as it likes: the
// engine's errors (a relay it asks for that fails) and the sound capture
// that each of its sound switches starts or stops.
inline constinit PeerCausedLog engineErrorLog{hostLog};
inline constinit PeerCausedLog audioStartLog{audioLog};
inline constinit PeerCausedLog audioStopLog{audioStoppedLog};

}  // namespace ov::app

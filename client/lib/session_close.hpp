#pragma once

#include <cstdint>
#include <string_view>

// How the peers of a session close a direct connection: an application close
// with code 0 and reason bytes that say why.
namespace ov::client {

// The application code of every close between a host and a viewer.
inline constexpr std::uint64_t session_close_code = 0;
// The reason a host's engine closes all its connections with as it stops:
// not one session's end, and not words for the viewer's person.
inline constexpr std::string_view host_stopped_reason = "host stopped";
// The reason a host closes a session's direct connection with when its own
// rules ended the session (a viewer that fell silent or stopped reading):
// neither person chose that end, and the viewer reads it as it reads the
// host's engine stopping, as a lost connection that it may connect again.
inline constexpr std::string_view host_gave_up_reason = host_stopped_reason;
// What the viewer's person reads when the host ended the session without
// words of its own.
inline constexpr std::string_view remote_closed_reason = "el equipo remoto cerró la sesión";

}  // namespace ov::client

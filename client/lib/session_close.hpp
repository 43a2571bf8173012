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
// What the viewer's person reads when the host ended the session without
// words of its own.
inline constexpr std::string_view remote_closed_reason = "el equipo remoto cerró la sesión";

}  // namespace ov::client

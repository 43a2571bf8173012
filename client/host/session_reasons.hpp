#pragma once

#include <string_view>

// The reasons a viewer session ends with, as `on_viewer_disconnected` gets
// them, besides a failed read's or write's own error text.
namespace ov::client {

// The viewer sent `Close` or ended its direction of the stream.
inline constexpr std::string_view viewer_closed_reason = "la otra persona cerró la sesión";
// The host application disconnected the viewer.
inline constexpr std::string_view host_closed_reason = "has cerrado la sesión";
// A newer viewer took this one's place; also the `Closed` it is sent.
inline constexpr std::string_view replaced_reason = "otra persona se ha conectado";
// The viewer stayed connected but stopped taking what the host sends.
inline constexpr std::string_view viewer_stalled_reason = "el otro equipo ha dejado de recibir datos";
// The viewer sent nothing for long while the host waited for it; the text a
// viewer ends with when the host falls silent.
inline constexpr std::string_view viewer_silent_reason = "conexión perdida: el otro equipo no responde";

}  // namespace ov::client

#pragma once

#include <asio/awaitable.hpp>

#include <memory>

#include "client/host/shared.hpp"
#include "client/net/server_link.hpp"
#include "proto/base/result.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// The reason the Reject of an unverifiable session gives.
inline constexpr std::string_view unverifiable_session_reason = "La sesión no se pudo verificar";
// The reason the Reject of a session beyond the pending limit gives.
inline constexpr std::string_view too_many_sessions_reason = "Demasiadas sesiones pendientes";
// `on_disconnected`'s reason when the server finished the stream.
inline constexpr std::string_view server_closed_reason = server_closed_text;

// Reads everything the server says to a registered host, one message at a
// time in arrival order: sessions are verified and kept pending, relay joins
// and wake-on-LAN work started, server errors passed on. Completes with
// success when the server finishes the stream, or with the read error.
asio::awaitable<Result<void>> control_loop(std::shared_ptr<Shared> shared, proto::RecvStream& stream);

// Runs the control loop as a task of its own, then reports the end of the
// server link through `on_disconnected`.
void spawn_control_loop(std::shared_ptr<Shared> shared, std::unique_ptr<proto::RecvStream> stream);

}  // namespace ov::client

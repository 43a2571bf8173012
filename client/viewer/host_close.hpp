#pragma once

#include <optional>

#include "client/net/quic_connection.hpp"
#include "client/viewer/session_loop.hpp"

namespace ov::client::viewer {

// How the host's close of a session's direct connection ends the session.
// A host ends a session by closing its direct connection, with the words its
// `Closed` carried as the close's reason. On a slow link that close
// overtakes what the host still had queued, `Closed` included, so it ends
// the session as the host's close: with the host's words, or
// `remote_closed_reason` when it gave none. None for any other end: a close
// with another code, the host's engine stopping or its own rules ending the
// session (`host_gave_up_reason`: the host may take the viewer again, and
// the connection counts as lost), or no close from the host at all.
std::optional<SessionEnd> host_close(const std::optional<QuicConnection::PeerClose>& close);

}  // namespace ov::client::viewer

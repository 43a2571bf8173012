/*
 * Maps the peer's close of a connection to a session end, or to none.
 */
#include "client/viewer/host_close.hpp"

#include <string>

#include "client/lib/session_close.hpp"
#include "proto/base/utf8_lossy.hpp"

namespace ov::client::viewer {

std::optional<SessionEnd> host_close(const std::optional<QuicConnection::PeerClose>& close) {
    // The null test must come first, since the other two read through `close`.
    if (!close || close->code != session_close_code || close->reason == host_stopped_reason) {
        return std::nullopt;
    }
    if (close->reason.empty()) return SessionEnd{std::string(remote_closed_reason)};
    // The transport does not check the reason's bytes.
    return SessionEnd{lossy_utf8(close->reason)};
}

}  // namespace ov::client::viewer

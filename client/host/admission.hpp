#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "client/host/shared.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/values.hpp"

// What follows the user's answer to an incoming session: accepting it (with
// the dials that open a path toward the viewer), rejecting it, and joining
// the server's relay for it.
namespace ov::client {

// Viewer addresses dialled after an accept, at most.
inline constexpr std::size_t max_path_dials = 8;
// Each path-opening dial is given up after this long.
inline constexpr std::chrono::seconds path_dial_limit{2};

// The viewer addresses worth a path-opening dial, in order: unspecified,
// multicast, broadcast and port-0 addresses are skipped, and only the first
// `max_path_dials` of the rest are kept.
std::vector<proto::SocketAddr> path_dial_targets(const std::vector<proto::SocketAddr>& viewer_addrs);

// Marks the session accepted, tells the server `Accept` with this run's
// fingerprint and addresses, and starts a short dial toward each viewer
// address. A session that is not pending gets nothing.
asio::awaitable<void> accept_session(std::shared_ptr<Shared> shared, std::string session_id);

// Forgets the session and tells the server `Reject`, never waiting: a full
// or closed server queue loses the message.
void reject_session(Shared& shared, const std::string& session_id, std::string reason);

// Joins the server's relay for an accepted session: a new stream on the
// server connection, which the server must grant within the run's
// `hello_limit`, `JoinRelay` with the session secret, then the viewer
// session on that stream, whose viewer must be admitted within the same
// limit.
asio::awaitable<Result<void>> join_relay(std::shared_ptr<Shared> shared, std::string session_id);

// Runs `join_relay` as a task of its own; a failure reaches the application
// as `on_error` with "relay: " and the error's text.
void spawn_relay_join(std::shared_ptr<Shared> shared, std::string session_id);

}  // namespace ov::client

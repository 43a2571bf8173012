#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "client/host/shared.hpp"
#include "proto/base/result.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// Where every viewer stream of a run goes: a direct connection's first
// stream (`direct` true) or a relay stream on the server connection (`direct`
// false). The viewer's Hello must match an accepted pending entry before
// anything else happens; `admitted`, when given, runs as soon as it has. A viewer
// not admitted within `hello_limit`, when one is given, fails the session
// with "no Hello in time". The new viewer replaces any earlier one, whose
// session ends. A viewer that falls silent or stops reading is given up
// (`watch_session`), whichever path it came by. Completes when the session
// is over and `on_viewer_disconnected` has been called; an error when the
// viewer was not admitted, before the application heard of it.
asio::awaitable<Result<void>> run_session(
    std::shared_ptr<Shared> shared, std::shared_ptr<proto::SendStream> send,
    std::shared_ptr<proto::RecvStream> recv, bool direct, std::function<void()> admitted = nullptr,
    std::optional<std::chrono::milliseconds> hello_limit = std::nullopt);

}  // namespace ov::client

#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/host/shared.hpp"
#include "proto/base/result.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// What the road a viewer came by learns of its session.
struct SessionHooks {
    // Runs as soon as the viewer's Hello has taken its pending session.
    std::function<void()> admitted;
    // Runs once the session is over, before the application hears of it,
    // with the words the viewer was told in `Closed` as it ended; empty when
    // it was told none.
    std::function<void(const std::string& told)> over;
};

// Where every viewer stream of a run goes: a direct connection's first
// stream (`direct` true) or a relay stream on the server connection (`direct`
// false). The viewer's Hello must match an accepted pending entry before
// anything else happens; `hooks` hear of its admission and its end. A viewer
// not admitted within `hello_limit`, when one is given, fails the session
// with "no Hello in time". The new viewer replaces any earlier one, whose
// session ends. A viewer that falls silent or stops reading is given up
// (`watch_session`), whichever path it came by. Completes when the session
// is over and `on_viewer_disconnected` has been called; an error when the
// viewer was not admitted, before the application heard of it.
asio::awaitable<Result<void>> run_session(
    std::shared_ptr<Shared> shared, std::shared_ptr<proto::SendStream> send,
    std::shared_ptr<proto::RecvStream> recv, bool direct, SessionHooks hooks = {},
    std::optional<std::chrono::milliseconds> hello_limit = std::nullopt);

}  // namespace ov::client

#pragma once

#include <asio/awaitable.hpp>

#include "client/viewer/attempt.hpp"

namespace ov::client::viewer {

// The task of one connection: runs the attempt and the session, then reports
// `on_closed` exactly once with the end reason or the failure's text. A
// session that was up and ended with a failure counts as lost. A connection
// that was abandoned (and is being aborted) reports nothing.
asio::awaitable<void> run_connection(AttemptInputs inputs);

}  // namespace ov::client::viewer

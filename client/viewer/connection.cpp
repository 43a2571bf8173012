#include "client/viewer/connection.hpp"

#include <string>
#include <utility>

#include "client/viewer/delegate_events.hpp"

namespace ov::client::viewer {

asio::awaitable<void> run_connection(AttemptInputs inputs) {
    const std::shared_ptr<ViewerDelegate> delegate = inputs.delegate;
    const std::shared_ptr<SessionFlags> flags = inputs.flags;
    const std::shared_ptr<const std::atomic<bool>> abandoned = inputs.abandoned;

    Result<SessionEnd> end = co_await run_attempt(std::move(inputs));
    std::string reason;
    if (end.ok()) {
        reason = std::move(end->reason);
    } else {
        // Stored before `on_closed`, which may ask for it.
        flags->connection_lost.store(flags->connected.load());
        reason = end.error().text();
    }
    // A connection given up may still see its endpoint close before its abort lands.
    if (!abandoned->load()) notify(*delegate, "on_closed", &ViewerDelegate::on_closed, reason);
}

}  // namespace ov::client::viewer

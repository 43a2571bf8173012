#include "client/viewer/connection.hpp"

#include <string>
#include <utility>

#include "client/viewer/delegate_events.hpp"

namespace ov::client::viewer {

asio::awaitable<void> run_connection(AttemptInputs inputs) {
    const std::shared_ptr<ViewerDelegate> delegate = inputs.delegate;
    const std::shared_ptr<SessionFlags> flags = inputs.flags;
    const std::shared_ptr<const std::atomic<bool>> abandoned = inputs.abandoned;

    // The task is made outside the co_await: GCC 12 may relocate the
    // temporaries of a co_await expression, arguments included.
    auto attempt = run_attempt(std::move(inputs));
    Result<SessionEnd> end = co_await std::move(attempt);
    flags->ended.store(true);
    // A connection the viewer gave up ends by the viewer's own doing: no news
    // for the application.
    if (abandoned->load()) co_return;
    std::string reason;
    if (end.ok()) {
        reason = std::move(end->reason);
    } else {
        // Stored before `on_closed`, which may ask for it.
        flags->connection_lost.store(flags->connected.load());
        reason = end.error().text();
    }
    notify(*delegate, "on_closed", &ViewerDelegate::on_closed, reason);
}

}  // namespace ov::client::viewer

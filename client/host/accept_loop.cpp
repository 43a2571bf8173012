#include "client/host/accept_loop.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <atomic>
#include <functional>
#include <string>

#include "client/host/handshake.hpp"
#include "client/host/session.hpp"
#include "client/host/waiting_room.hpp"
#include "client/lib/runtime.hpp"
#include "client/lib/session_close.hpp"
#include "proto/base/log.hpp"

namespace ov::client {
namespace {

constexpr std::string_view too_many_waiting = "too many peers waiting to be admitted";

void log_failure(const std::string& message) {
    log::debug("peer connection failed", {{"error", message}});
}

// Closes the connection when `deadline` expires before its viewer was
// admitted. A plain function: GCC 12 mishandles lambda temporaries in coroutines.
void arm_hello_deadline(asio::steady_timer& deadline, std::shared_ptr<QuicConnection> connection,
                        std::shared_ptr<WaitingRoom::Place> place, std::shared_ptr<std::atomic<bool>> late) {
    deadline.async_wait([connection, place, late](std::error_code ec) {
        if (ec || place->gone()) return;
        late->store(true);
        connection->close(0, std::string(hello_late));
    });
}

asio::awaitable<void> peer_connection(std::shared_ptr<Shared> shared,
                                      std::shared_ptr<QuicConnection> connection,
                                      std::shared_ptr<WaitingRoom::Place> place, PeerLimits limits) {
    auto late = std::make_shared<std::atomic<bool>>(false);
    asio::steady_timer deadline(co_await asio::this_coro::executor, limits.hello_limit);
    arm_hello_deadline(deadline, connection, place, late);

    auto stream = co_await connection->accept_stream();
    Result<void> outcome = Result<void>();
    if (!stream.ok()) {
        outcome = std::move(stream).error();
    } else {
        std::unique_ptr<proto::SendStream> send = std::move(stream->send);
        std::unique_ptr<proto::RecvStream> recv = std::move(stream->recv);
        SessionHooks hooks;
        // Admitted: the connection waits no more and gets the full windows.
        hooks.admitted = [place, connection] {
            place->leave();
            connection->admit();
        };
        // Closed at once, ahead of whatever the session left queued: a viewer
        // on a slow link learns from the close itself why the session ended.
        // Closed before the application hears of the end, so that a stop it
        // then makes finds the connection closing already, with these words.
        // A session the host's own rules ended told the viewer nothing: its
        // close reads on the viewer as a lost connection.
        hooks.over = [connection](const std::string& told) {
            connection->close(session_close_code, told.empty() ? std::string(host_gave_up_reason) : told);
        };
        outcome = co_await run_session(shared, std::move(send), std::move(recv), true, std::move(hooks));
    }
    deadline.cancel();
    if (!outcome.ok()) log_failure(late->load() ? std::string(hello_late) : outcome.error().message());
    connection->close(session_close_code, "");
}

asio::awaitable<void> accept_loop(std::shared_ptr<Shared> shared, PeerLimits limits) {
    auto room = std::make_shared<WaitingRoom>(limits.max_waiting, limits.max_waiting_per_address);
    for (;;) {
        auto connection = co_await shared->endpoint.accept();
        // The endpoint accepts no more: the run was stopped.
        if (!connection.ok()) co_return;
        auto entered = room->enter((*connection)->remote_endpoint().address(), *connection);
        if (entered.displaced) entered.displaced->close(0, std::string(too_many_waiting));
        std::shared_ptr<WaitingRoom::Place> place = std::move(entered.place);
        Runtime::get().spawn("peer connection",
                             peer_connection(shared, std::move(*connection), std::move(place), limits));
    }
}

}  // namespace

void spawn_peer_accept_loop(std::shared_ptr<Shared> shared, PeerLimits limits) {
    Runtime::get().spawn("peer accept loop", accept_loop(std::move(shared), limits));
}

}  // namespace ov::client

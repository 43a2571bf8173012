/*
 * Races one dial per host address and returns the first that yields both a connection and a
 * stream. connect_direct spawns a task for each address, and a dial that runs to its end offers
 * one Outcome to a shared queue: a DirectPath, or nullopt for a failure. The loop there takes
 * outcomes until one holds a path, the queue closes or the window timer fires. Leaving the
 * coroutine destroys Dials, which aborts the tasks.
 */
#include "client/viewer/direct_path.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/address.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <string>
#include <utility>

#include "client/lib/bounded_queue.hpp"
#include "client/lib/task_handle.hpp"
#include "proto/base/log.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client::viewer {
namespace {

constexpr std::string_view peer_alpn = "ov-peer/1";
constexpr std::string_view peer_server_name = "orvane";

using Outcome = std::optional<DirectPath>;

// One dial: reports its connection and stream, or none when it failed.
asio::awaitable<void> dial(std::shared_ptr<QuicEndpoint> endpoint, proto::SocketAddr address,
                           std::shared_ptr<const proto::ClientConfig> config, QueueSender<Outcome> report) {
    // Made outside the co_await: GCC 12 may relocate its temporaries.
    auto connecting = endpoint->connect(address, std::move(config), std::string(peer_server_name));
    auto connection = co_await std::move(connecting);
    if (!connection.ok()) {
        report.try_push(std::nullopt);
        co_return;
    }
    auto stream = co_await (*connection)->open_stream();
    if (!stream.ok()) {
        (*connection)->close(0, "");
        report.try_push(std::nullopt);
        co_return;
    }
    log::info("direct connection",
              {{"address", address.address().to_string() + ":" + std::to_string(address.port())}});
    // Too late: the attempt has decided without this connection.
    if (report.try_push(DirectPath{*connection, std::move(*stream)}) != PushResult::pushed) {
        (*connection)->close(0, "");
    }
}

// Every dial still running is abandoned when the attempt decides.
struct Dials {
    std::vector<TaskHandle> tasks;
    ~Dials() {
        for (const TaskHandle& task : tasks) task.abort();
    }
};

}  // namespace

asio::awaitable<std::optional<DirectPath>> connect_direct(std::shared_ptr<QuicEndpoint> endpoint,
                                                          std::vector<proto::SocketAddr> addresses,
                                                          proto::Fingerprint pin,
                                                          std::chrono::steady_clock::duration window) {
    auto config = proto::client_config(pin, proto::alpn_bytes(peer_alpn));
    if (!config.ok() || addresses.empty()) co_return std::nullopt;

    // One slot per address, and each dial pushes at most once, so three addresses can never
    // overfill the three slots and no dial has to wait to report.
    auto [report, outcomes] = make_bounded_queue<Outcome>(addresses.size());
    Dials dials;
    for (const proto::SocketAddr& address : addresses) {
        dials.tasks.push_back(TaskHandle::spawn("direct dial", dial(endpoint, address, *config, report)));
    }
    // Only the dials may hold senders now. With this one kept, the queue would stay open after the
    // last dial failed and the caller would sit out the whole window.
    report.reset();

    using namespace asio::experimental::awaitable_operators;
    // One timer serves the whole loop, so a failed dial does not extend the window.
    asio::steady_timer window_end(co_await asio::this_coro::executor, window);
    for (;;) {
        if (std::optional<Outcome> outcome = outcomes.try_pop()) {
            if (*outcome) co_return std::move(*outcome);  // the first connection wins
            continue;
        }
        if (outcomes.closed()) co_return std::nullopt;  // every dial failed
        // as_tuple turns errors into values, so neither wait throws. Index 0 means the queue
        // stirred, and the loop looks again.
        auto woken = co_await (outcomes.async_wait(asio::experimental::as_tuple(asio::use_awaitable)) ||
                               window_end.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
        if (woken.index() == 1) co_return std::nullopt;  // the window closed
    }
}

}  // namespace ov::client::viewer

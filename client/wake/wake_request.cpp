/*
 * Asks the server to wake a computer and turns its answer into a helper count or an error. wake()
 * is the blocking entry: it binds an endpoint, runs the coroutine under a time limit and flattens
 * the nested results. request_wake() does the exchange in a fixed order: connect, queue the
 * request, read up to the answer, close, wait for the endpoint to go idle.
 */
#include "client/wake/wake_request.hpp"

#include <asio/ip/udp.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <utility>
#include <variant>

#include "client/lib/runtime.hpp"
#include "client/lib/version.hpp"
#include "client/net/server_link.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

namespace to_client = proto::to_client;

constexpr std::string_view done_reason = "done";
constexpr std::string_view queue_closed = "server link closed";

// The server's answer to the request (`WakeSent` or `Error`), read past
// every other message; an error when the stream ends or fails first.
asio::awaitable<Result<proto::ServerToClient>> read_answer(proto::RecvStream& recv) {
    for (;;) {
        // The outer layer is a failed read; a good read that holds nothing is the end of the
        // stream.
        auto message = co_await proto::read_msg<proto::ServerToClient>(recv);
        if (!message.ok()) co_return std::move(message).error();
        if (!*message) co_return Error(std::string(server_closed_text));
        const bool answer = std::holds_alternative<to_client::WakeSent>(**message) ||
                            std::holds_alternative<to_client::Error>(**message);
        if (answer) co_return std::move(**message);
    }
}

// The request as a task result; Asio passes a spawned task's result through
// a default-constructed value.
asio::awaitable<std::optional<Result<std::uint32_t>>> wake_task(std::shared_ptr<QuicEndpoint> endpoint,
                                                                ServerInfo server, std::string wake_token) {
    co_return co_await request_wake(std::move(endpoint), std::move(server), std::move(wake_token));
}

}  // namespace

asio::awaitable<Result<std::uint32_t>> request_wake(std::shared_ptr<QuicEndpoint> endpoint, ServerInfo server,
                                                    std::string wake_token) {
    auto link = co_await connect_server(*endpoint, server);
    if (!link.ok()) co_return std::move(link).error();

    proto::ClientToServer request = proto::to_server::WakeRequest{protocol_version, std::move(wake_token)};
    const bool queued = co_await link->sender.async_push(std::move(request), asio::use_awaitable);
    if (!queued) co_return Error(std::string(queue_closed));

    auto answer = co_await read_answer(*link->recv);
    if (!answer.ok()) co_return std::move(answer).error();
    // Closed before the answer is examined, so a refusal and a success end the connection alike.
    link->connection->close(0, std::string(done_reason));
    co_await endpoint->wait_idle();

    // read_answer() lets only two kinds through, so with Error ruled out the std::get below cannot
    // throw.
    if (auto* refused = std::get_if<to_client::Error>(&*answer)) co_return Error(std::move(refused->message));
    co_return std::get<to_client::WakeSent>(*answer).helpers;
}

Result<std::uint32_t, CoreError> wake(ServerInfo server, std::string wake_token,
                                      std::chrono::steady_clock::duration limit) {
    auto bound = QuicEndpoint::bind_any();
    if (!bound.ok()) return CoreError::network(std::move(bound).error().context("UDP"));
    auto endpoint = std::make_shared<QuicEndpoint>(std::move(*bound));

    // The task shares ownership of the endpoint; the reference kept here serves to close it on a
    // timeout.
    auto finished =
        Runtime::get().block_on_for(wake_task(endpoint, std::move(server), std::move(wake_token)), limit);
    if (!finished) {
        endpoint->close(0, "");
        return CoreError::network(Error(std::string(wake_no_answer)));
    }
    if (!finished->ok()) return CoreError::network(finished->error());
    // The dereferences peel off the time limit's optional, the result of running the task and the
    // optional added by wake_task(), leaving request_wake()'s own result.
    Result<std::uint32_t>& answer = ***finished;
    if (!answer.ok()) return CoreError::network(answer.error());
    return *answer;
}

}  // namespace ov::client

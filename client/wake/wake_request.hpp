#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/lib/core_error.hpp"
#include "client/lib/records.hpp"
#include "client/net/quic_endpoint.hpp"
#include "proto/base/result.hpp"

// Asking the signalling server to wake a computer: the server hands the
// request to helper hosts online on the same network, which send the magic
// packets (see `run_wake_job`).
namespace ov::client {

// How long `wake` waits for the server's answer, connecting included.
inline constexpr std::chrono::seconds wake_answer_limit{15};
// `wake`'s error when that time has passed.
inline constexpr std::string_view wake_no_answer = "el servidor no respondió";

// Connects to the server from `endpoint`, sends `WakeRequest` with
// `wake_token` unchanged and reads until the server answers: `WakeSent`
// gives how many helper hosts it asked, its `Error` fails with the server's
// text alone, other messages are skipped. The end of the stream fails with
// "el servidor cerró la conexión", a failed read with its error. After an
// answer the connection is closed ("done") and the endpoint left to finish
// closing before this completes.
asio::awaitable<Result<std::uint32_t>> request_wake(std::shared_ptr<QuicEndpoint> endpoint, ServerInfo server,
                                                    std::string wake_token);

// Runs `request_wake` from an endpoint of its own on every IPv4 interface
// (failing with "UDP: ..." when none can be bound) and blocks the calling
// thread for its answer. When `limit` passes first the request is abandoned
// (its endpoint closed) and the error is "el servidor no respondió". Errors
// are network errors carrying the whole chain. Refused on the engine
// runtime's own threads.
Result<std::uint32_t, CoreError> wake(ServerInfo server, std::string wake_token,
                                      std::chrono::steady_clock::duration limit = wake_answer_limit);

}  // namespace ov::client

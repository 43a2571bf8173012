#include "client/net/server_writer.hpp"

#include <utility>

#include "client/lib/runtime.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

asio::awaitable<void> write_queued(std::unique_ptr<proto::SendStream> send,
                                   QueueReceiver<proto::ClientToServer> queue) {
    while (std::optional<proto::ClientToServer> message = co_await queue.async_pop()) {
        // The message may carry a token: neither it nor the error is kept.
        if (!(co_await proto::write_msg(*send, *message)).ok()) break;
    }
    static_cast<void>(co_await send->finish());
}

}  // namespace

void spawn_writer(std::unique_ptr<proto::SendStream> send, QueueReceiver<proto::ClientToServer> queue) {
    Runtime::get().spawn("server writer", write_queued(std::move(send), std::move(queue)));
}

}  // namespace ov::client

#include "client/host/session_reader.hpp"

#include <asio/use_awaitable.hpp>

#include <variant>

namespace ov::client {

asio::awaitable<void> read_viewer(std::unique_ptr<proto::RecvStream> recv, proto::Opener opener,
                                  QueueSender<ViewerRead> frames) {
    for (;;) {
        ViewerRead read = co_await proto::read_sealed_tolerant<proto::ViewerToHost>(*recv, opener);
        const bool last = !read.ok() || std::holds_alternative<proto::StreamEnded>(*read);
        const bool taken = co_await frames.async_push(std::move(read), asio::use_awaitable);
        if (last || !taken) co_return;
    }
}

}  // namespace ov::client

#include "client/host/session_reader.hpp"

#include <asio/use_awaitable.hpp>

namespace ov::client {

asio::awaitable<void> read_viewer(std::shared_ptr<proto::RecvStream> recv, QueueSender<ViewerFrame> frames) {
    for (;;) {
        ViewerFrame read = co_await proto::read_frame(*recv);
        const bool last = !read.ok() || !*read;
        const bool taken = co_await frames.async_push(std::move(read), asio::use_awaitable);
        if (last || !taken) co_return;
    }
}

}  // namespace ov::client

/*
 * Hands the viewer's frames from the stream to the session loop one at a time, noting the start
 * and end of each read.
 */
#include "client/host/session_reader.hpp"

#include <asio/use_awaitable.hpp>

namespace ov::client {

ReaderWait::Clock::duration ReaderWait::waited(Clock::time_point now) const {
    // Loaded once, so that the check and the subtraction use the same value.
    const Clock::rep since = since_.load();
    if (since == not_waiting) return Clock::duration::zero();
    return now - Clock::time_point(Clock::duration(since));
}

asio::awaitable<void> read_viewer(std::shared_ptr<proto::RecvStream> recv, QueueSender<ViewerFrame> frames,
                                  std::shared_ptr<ReaderWait> wait) {
    for (;;) {
        wait->started(ReaderWait::Clock::now());
        ViewerFrame read = co_await proto::read_frame(*recv);
        wait->ended();
        // Worked out before the push, which moves `read` away.
        const bool last = !read.ok() || !*read;
        const bool taken = co_await frames.async_push(std::move(read), asio::use_awaitable);
        if (last || !taken) co_return;
    }
}

}  // namespace ov::client

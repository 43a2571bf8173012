#include "client/host/bulk_turn.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace ov::client {
namespace {

// Holds what it uses, until the turn comes or the writer ends it.
asio::awaitable<void> wait_for_turn(std::shared_ptr<proto::SendStream> stream, std::shared_ptr<Doorbell> bell,
                                    std::shared_ptr<std::atomic<bool>> come,
                                    std::optional<BulkTurn::Clock::duration> share_wait) {
    const BulkTurn::Clock::time_point latest = BulkTurn::Clock::now() + BulkTurn::longest;
    co_await stream->until_little_waits(BulkTurn::longest);
    if (share_wait) {
        // The last message of file data has gone: the picture's turn.
        asio::steady_timer share(co_await asio::this_coro::executor,
                                 std::min(BulkTurn::Clock::now() + *share_wait, latest));
        co_await share.async_wait(asio::use_awaitable);
    }
    come->store(true);
    bell->ring();
}

}  // namespace

bool BulkTurn::take() {
    if (come_->exchange(false)) {
        waiting_ = false;
        return true;
    }
    if (!waiting_) {
        waiting_ = true;
        wait_ = TaskHandle::spawn("bulk turn", wait_for_turn(stream_, bell_, come_, share_wait_()));
    }
    return false;
}

}  // namespace ov::client

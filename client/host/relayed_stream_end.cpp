#include "client/host/relayed_stream_end.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

#include "client/lib/runtime.hpp"

namespace ov::client {
namespace {

// How often the grace looks whether the last words are taken.
constexpr std::chrono::milliseconds look_period{20};

// Whether the writer finished the stream after the last words and the server
// acknowledged every byte of it.
bool last_words_taken(const ViewerChannel& channel, const proto::SendProgress* progress) {
    if (!channel.last_words_finished.load()) return false;
    return progress == nullptr || progress->acked.load() >= progress->written.load();
}

asio::awaitable<void> end_after_grace(std::shared_ptr<proto::SendStream> send,
                                      std::shared_ptr<const ViewerChannel> channel,
                                      [[maybe_unused]] ClosingStreams::Hold hold) {
    const std::shared_ptr<const proto::SendProgress> progress = send->progress();
    const auto deadline = std::chrono::steady_clock::now() + last_words_grace;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!last_words_taken(*channel, progress.get())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // A write still waiting on the stream fails with it.
            send->reset(session_over_code);
            co_return;
        }
        timer.expires_after(look_period);
        co_await timer.async_wait(asio::use_awaitable);
    }
}

}  // namespace

void end_relayed_stream(std::shared_ptr<proto::SendStream> send, std::shared_ptr<proto::RecvStream> recv,
                        std::shared_ptr<const ViewerChannel> channel,
                        std::shared_ptr<ClosingStreams> streams) {
    recv->stop(session_over_code);
    if (channel->told().empty()) {
        send->reset(session_over_code);
        return;
    }
    Runtime::get().spawn("relayed stream end", end_after_grace(std::move(send), std::move(channel),
                                                               ClosingStreams::hold(std::move(streams))));
}

}  // namespace ov::client

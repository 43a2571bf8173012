#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "client/lib/doorbell.hpp"
#include "client/lib/task_handle.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

// When the session writer may hand the bulk message it holds (file data) to
// the stream. What it writes after file data waits behind all of it, and
// one message of file data takes a second of a slow link: so the picture
// goes ahead. While the host drops frames for the transport on such a path
// (the picture wants more of the link than it gets), file data goes once
// little waits unsent in the stream (`SendStream::until_little_waits`) and
// the picture has then had as long as one message of file data takes the
// link; otherwise once little waits unsent. Either way it waits at most
// `longest`. Rings the writer's doorbell when the turn comes.
class BulkTurn {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration longest = std::chrono::seconds(2);

    // `share_wait`: how long file data waits its share while the host has
    // lately dropped frames for the transport on a path where file data
    // holds them long; none otherwise.
    BulkTurn(std::shared_ptr<proto::SendStream> stream, std::shared_ptr<Doorbell> bell,
             std::function<std::optional<Clock::duration>()> share_wait)
        : stream_(std::move(stream)), bell_(std::move(bell)), share_wait_(std::move(share_wait)) {}

    // Whether the turn of the message held has come; it is then taken, and
    // the next message waits for a turn of its own. Until then the first
    // look starts the wait for it.
    bool take();

private:
    std::shared_ptr<proto::SendStream> stream_;
    std::shared_ptr<Doorbell> bell_;
    std::function<std::optional<Clock::duration>()> share_wait_;
    bool waiting_ = false;
    TaskHandle wait_;
    // Set by the wait, from another task, once the turn has come.
    std::shared_ptr<std::atomic<bool>> come_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ov::client

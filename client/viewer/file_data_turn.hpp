#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>

#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// When the session writer may hand the file data it holds to the stream.
// What it writes after file data waits behind all of it, and one message of
// file data takes a second of a slow link: so the person's input goes ahead.
// While the person gives input (an event within `input_quiet`), file data
// waits, at most `longest_beside_input` (well within what the host allows a
// file to send nothing); after it, until little waits unsent in the stream
// (`SendStream::until_little_waits`), at most `longest`. For one writer.
class FileDataTurn {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration input_quiet = std::chrono::seconds(1);
    static constexpr Clock::duration longest = std::chrono::seconds(2);
    static constexpr Clock::duration longest_beside_input = std::chrono::seconds(10);

    // The writer took up a message of file data at `now`.
    void held(Clock::time_point now) { held_since_ = now; }
    // The writer wrote an input event at `now`.
    void input_written(Clock::time_point now) { last_input_ = now; }

    // Completes once the turn of the message held has come.
    asio::awaitable<void> wait(proto::SendStream& stream) const;

private:
    bool beside_input(Clock::time_point now) const { return last_input_ && now - *last_input_ < input_quiet; }

    Clock::time_point held_since_;
    std::optional<Clock::time_point> last_input_;
};

}  // namespace ov::client::viewer

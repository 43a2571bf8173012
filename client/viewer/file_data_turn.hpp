#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>

#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// When the session writer may hand the file data it holds to the stream.
// What it writes after file data waits behind all of it, and one message of
// file data takes a second of a slow link: so the person's input goes ahead.
// People work in bursts (a few words typed, a click, a drag) with pauses of
// a second or more between them, to read what the screen shows. While the
// person gives input, file data waits until `input_quiet` has passed without
// any, which is longer than the gaps inside a burst: it then goes at the
// start of the pause, and one message is through before the next burst on
// a link of 64 KB/s. One message goes in each pause; more only once the
// person has given nothing for `away`. However much input there is, the
// message held goes after `longest_beside_input`, well within what the host
// allows a file to send nothing. Without input, file data goes once little
// waits unsent in the stream (`SendStream::until_little_waits`), at most
// `longest` after it was taken up. For one writer.
class FileDataTurn {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration input_quiet = std::chrono::milliseconds(400);
    static constexpr Clock::duration away = std::chrono::seconds(5);
    static constexpr Clock::duration longest = std::chrono::seconds(2);
    static constexpr Clock::duration longest_beside_input = std::chrono::seconds(10);

    // The writer took up a message of file data at `now`.
    void held(Clock::time_point now) { held_since_ = now; }
    // The writer wrote an input event at `now`.
    void input_written(Clock::time_point now) { last_input_ = now; }
    // The writer handed the message held to the stream at `now`.
    void file_data_written(Clock::time_point now) { last_file_data_ = now; }

    // Completes once the turn of the message held has come.
    asio::awaitable<void> wait(proto::SendStream& stream) const;

private:
    // When the person's input lets the message held go; none without input.
    std::optional<Clock::time_point> input_lets_go_at() const;

    Clock::time_point held_since_;
    std::optional<Clock::time_point> last_input_;
    std::optional<Clock::time_point> last_file_data_;
};

}  // namespace ov::client::viewer

#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "client/host/host.hpp"
#include "kit/codec/host_rates.hpp"
#include "proto/messages/types.hpp"

namespace ov::testing {

// Bytes whose position and salt show in their value, so that a lost,
// repeated or misplaced piece changes the content.
inline std::string patterned(std::size_t size, int salt) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + salt * 7 + i / 65521) & 0xff);
    return bytes;
}

// `size` bytes of printable text, as a clipboard carries (UTF-8), with no
// short period.
inline std::string patterned_text(std::size_t size, int salt) {
    static constexpr std::string_view characters = "abcdefghijklmnopqrstuvwxyz0123456789 .,";
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = characters[(i * 131 + static_cast<std::size_t>(salt) * 7 + i / 65521) % characters.size()];
    return text;
}

// A 1280x720 frame of `size` patterned bytes; every 30th is a key frame.
inline proto::VideoFrame frame_of(std::uint64_t sequence, std::size_t size) {
    proto::VideoFrame frame;
    frame.sequence = sequence;
    frame.keyframe = sequence % 30 == 0;
    frame.width = 1280;
    frame.height = 720;
    const std::string data = patterned(size, static_cast<int>(sequence));
    frame.data.assign(data.begin(), data.end());
    return frame;
}

// The size of a frame of the least the host's encoder sends, at 30 frames a second.
inline constexpr std::size_t lowest_rate_frame_bytes = kit::kHostRates[0] / 8 / 30;

// A host feeding frames of `size` bytes at 30 per second from a thread of its
// own, keeping the sequence of every frame the host took and when it took it.
class FrameFeed {
public:
    using Clock = std::chrono::steady_clock;

    FrameFeed(client::Host& host, std::size_t size)
        : thread_([this, &host, size] {
              for (std::uint64_t sequence = 0; !stop_; ++sequence) {
                  proto::VideoFrame frame = frame_of(sequence, size);
                  const auto at = Clock::now();
                  ++offered_;
                  if (host.send_frame(std::move(frame))) {
                      std::lock_guard lock(mutex_);
                      taken_.push_back(sequence);
                      taken_at_.emplace(sequence, at);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(33));
              }
          }) {}
    ~FrameFeed() { stop(); }
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // How many frames the feed has offered the host, taken or not.
    std::uint64_t offered() const { return offered_; }
    std::vector<std::uint64_t> taken() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    std::map<std::uint64_t, Clock::time_point> taken_at() const {
        std::lock_guard lock(mutex_);
        return taken_at_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> taken_;
    std::map<std::uint64_t, Clock::time_point> taken_at_;
    std::atomic<std::uint64_t> offered_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ov::testing

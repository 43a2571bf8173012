#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "tests/client/host/session_fixture.hpp"

namespace ov::client::testing {

// Video for as long as it lives, of `frame_bytes` a frame and a frame every
// `interval` (60 a second unless told): a key frame first and whenever the
// host asked for one since the last frame, else a delta frame.
class SteadyVideo {
public:
    SteadyVideo(SessionFixture& f, std::size_t frame_bytes,
                std::chrono::milliseconds interval = std::chrono::milliseconds(1000) / 60)
        : thread_([this, &f, frame_bytes, interval] {
              int answered = 0;
              for (std::uint64_t sequence = 1; !stop_; ++sequence) {
                  const int asked = f.delegate->keyframe_requests.load();
                  proto::VideoFrame frame;
                  frame.sequence = sequence;
                  frame.keyframe = sequence == 1 || asked > answered;
                  frame.data.assign(frame_bytes, 0x33);
                  answered = asked;
                  f.host.send_frame(std::move(frame));
                  std::this_thread::sleep_for(interval);
              }
          }) {}
    ~SteadyVideo() {
        stop_ = true;
        thread_.join();
    }
    SteadyVideo(const SteadyVideo&) = delete;
    SteadyVideo& operator=(const SteadyVideo&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ov::client::testing

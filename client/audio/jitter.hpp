#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

// The viewer's buffer of decoded sound between the session loop (producer)
// and the output (consumer): interleaved stereo floats at 48 kHz, oldest
// first, bounded by trimming.
namespace ov::client::audio {

class Jitter {
public:
    static constexpr std::size_t initial_capacity = 24384;
    static constexpr std::size_t trim_limit = 24000;      // 250 ms
    static constexpr std::size_t trim_target = 7680;      // 80 ms
    static constexpr std::size_t start_threshold = 5760;  // 60 ms

    Jitter();

    // Appends samples. When more than `trim_limit` are then buffered, the
    // oldest are dropped (an even number, so left and right stay paired)
    // until `trim_target` remain.
    void push(std::span<const float> samples);

    // Fills all of `out` for the output. While the gate is closed and fewer
    // than `start_threshold` samples are buffered, `out` is silence and
    // nothing is taken. Otherwise the gate opens and samples move out in
    // order; when the buffer runs dry the gate closes and the rest of `out`
    // is silence.
    void take(std::span<float> out);

    std::size_t size() const;
    bool started() const;

private:
    void drop_front(std::size_t count);
    void grow(std::size_t needed);

    mutable std::mutex mutex_;
    std::vector<float> ring_;  // circular storage; its size is the capacity
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool started_ = false;
};

}  // namespace ov::client::audio

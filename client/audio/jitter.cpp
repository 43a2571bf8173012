/*
 * Holds decoded samples in a growable ring, with a gate that delays playback until enough sound
 * has gathered. `push` appends at the tail and trims from the head, while `take` copies out from
 * the head and pads with silence. Each public method locks the one mutex; the private helpers
 * expect it to be held already.
 */
#include "client/audio/jitter.hpp"

#include <algorithm>

namespace ov::client::audio {

Jitter::Jitter() : ring_(initial_capacity) {}

void Jitter::grow(std::size_t needed) {
    std::vector<float> bigger(std::max(needed, 2 * ring_.size()));
    // The content may wrap around the end: with size 24384, head 20000 and 10000 samples, 4384 are
    // copied from the head and 5616 from the start. The copy begins at index 0, hence the reset of
    // `head_`.
    const std::size_t first = std::min(count_, ring_.size() - head_);
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), first, bigger.begin());
    std::copy_n(ring_.begin(), count_ - first, bigger.begin() + static_cast<std::ptrdiff_t>(first));
    ring_ = std::move(bigger);
    head_ = 0;
}

// `count` must not exceed `count_`, or the unsigned subtraction wraps.
void Jitter::drop_front(std::size_t count) {
    head_ = (head_ + count) % ring_.size();
    count_ -= count;
}

void Jitter::push(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    // Room is made for the whole block before trimming, so the ring can grow beyond `trim_limit`.
    if (count_ + samples.size() > ring_.size()) grow(count_ + samples.size());
    std::size_t tail = (head_ + count_) % ring_.size();
    for (const float sample : samples) {
        ring_[tail] = sample;
        if (++tail == ring_.size()) tail = 0;
    }
    count_ += samples.size();
    // With 24001 buffered, 24000 - 7680 = 16320 are dropped and 7681 stay; the odd sample is kept
    // so that its partner can still follow.
    if (count_ > trim_limit) drop_front((count_ & ~std::size_t{1}) - trim_target);
}

void Jitter::take(std::span<float> out) {
    std::lock_guard lock(mutex_);
    std::size_t taken = 0;
    if (started_ || count_ >= start_threshold) {
        started_ = true;
        taken = std::min(out.size(), count_);
        const std::size_t first = std::min(taken, ring_.size() - head_);
        std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), first, out.begin());
        std::copy_n(ring_.begin(), taken - first, out.begin() + static_cast<std::ptrdiff_t>(first));
        drop_front(taken);
        // Only a shortfall closes the gate; draining the buffer exactly leaves it open.
        if (taken < out.size()) started_ = false;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.end(), 0.0f);
}

std::size_t Jitter::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool Jitter::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace ov::client::audio

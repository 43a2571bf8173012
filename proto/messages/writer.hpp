#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::proto::wire {

// Appends encoded values to one growing buffer.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void byte(std::uint8_t value) { out_.push_back(value); }

    // Unsigned LEB128, always the shortest form.
    void varint(std::uint64_t value) {
        if (value < 0x80) {
            out_.push_back(static_cast<std::uint8_t>(value));
            return;
        }
        std::uint8_t scratch[10];
        std::size_t length = 0;
        while (value >= 0x80) {
            scratch[length++] = static_cast<std::uint8_t>(value) | 0x80;
            value >>= 7;
        }
        scratch[length++] = static_cast<std::uint8_t>(value);
        out_.insert(out_.end(), scratch, scratch + length);
    }

    void f32(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        const std::uint8_t le[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                    static_cast<std::uint8_t>(bits >> 16),
                                    static_cast<std::uint8_t>(bits >> 24)};
        out_.insert(out_.end(), le, le + 4);
    }

    // The bytes as they are, in one copy. Growing for them leaves room for the
    // short fields that usually follow and a seal's tag, so that a large run
    // (a video frame) is not moved again after it was copied in.
    void raw(std::span<const std::uint8_t> bytes) {
        if (out_.capacity() - out_.size() < bytes.size()) {
            out_.reserve(std::max(out_.size() + bytes.size() + tail_room, 2 * out_.capacity()));
        }
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

private:
    static constexpr std::size_t tail_room = 64;

    std::vector<std::uint8_t>& out_;
};

}  // namespace ov::proto::wire

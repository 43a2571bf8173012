#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ov::bridge {

// Reads nested values from a buffer's bytes, checking before every read
// that enough bytes remain. Every failure throws a `LiftError`.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    float f32();
    double f64();
    bool boolean();
    // An i32 count or byte count; a negative one fails.
    std::size_t count();
    std::vector<std::uint8_t> byte_string();
    std::string string();
    // Fails unless every byte has been read.
    void finish() const;

    std::size_t remaining() const { return bytes_.size() - position_; }

private:
    std::span<const std::uint8_t> take(std::size_t size);
    template <class T>
    T big_endian();

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace ov::bridge

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/ov_client.h"

namespace ov::bridge {

// Appends nested values to a growing block of engine memory that becomes a
// `ByteBuffer` without a copy. Strings are written as valid UTF-8: an
// ill-formed sequence becomes U+FFFD. Counts above the i32 range stop the
// process (nothing the engine holds comes near it).
class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    void f32(float value);
    void f64(double value);
    void boolean(bool value) { u8(value ? 1 : 0); }
    void count(std::size_t value);
    void byte_string(std::span<const std::uint8_t> bytes);
    void string(std::string_view text);
    // Text exactly as given (already known to be valid UTF-8), no count.
    void raw(std::span<const std::uint8_t> bytes);

    // Hands the bytes over; the writer is empty afterwards.
    ByteBuffer release();

private:
    void reserve(std::size_t extra);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace ov::bridge

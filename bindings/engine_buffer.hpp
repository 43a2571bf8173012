#pragma once

#include <cstdint>
#include <span>

#include "ov_client.h"

// Engine byte buffers on the application's side: made from the application's
// bytes, and freed exactly once after reading.
namespace ov::bindings {

// A new engine buffer holding a copy of `bytes` (ByteBuffer.from). Stops the
// program if the engine cannot make it.
ByteBuffer bufferFromBytes(std::span<const std::uint8_t> bytes);

// Hands a buffer the engine gave us back to it (ByteBuffer.deallocate). A
// buffer without data owns no memory and is left alone. Stops the program if
// the engine refuses.
void deallocate(const ByteBuffer& buffer);

// Owns one buffer received from the engine and frees it when it goes, on
// every path. Its bytes are viewed in place.
class ReceivedBuffer {
public:
    explicit ReceivedBuffer(const ByteBuffer& buffer) noexcept : buffer_(buffer) {}
    ~ReceivedBuffer() { deallocate(buffer_); }
    ReceivedBuffer(ReceivedBuffer&& other) noexcept : buffer_(other.buffer_) {
        other.buffer_ = {0, 0, nullptr};
    }
    ReceivedBuffer(const ReceivedBuffer&) = delete;
    ReceivedBuffer& operator=(const ReceivedBuffer&) = delete;
    ReceivedBuffer& operator=(ReceivedBuffer&&) = delete;

    // The bytes in use; none for a buffer without data. bufferOverflow for a
    // length no buffer can have.
    std::span<const std::uint8_t> bytes() const;

private:
    ByteBuffer buffer_;
};

}  // namespace ov::bindings

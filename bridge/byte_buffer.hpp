#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/ov_client.h"

namespace ov::bridge {

// What is wrong with a buffer handed to the engine, or none when it may be
// read and freed.
std::optional<std::string_view> buffer_fault(const ByteBuffer& buffer);

// A new engine buffer holding a copy of `bytes` (the all-zero buffer when
// empty). Running out of memory stops the process.
ByteBuffer buffer_copy(std::span<const std::uint8_t> bytes);
ByteBuffer buffer_copy(std::string_view text);

// Wipes and releases a buffer that has no fault.
void buffer_release(const ByteBuffer& buffer);

// A buffer the engine has taken over: released (wiped, then freed) when it
// goes out of scope unless it was malformed.
class OwnedBuffer {
public:
    explicit OwnedBuffer(ByteBuffer buffer) : buffer_(buffer) {}
    ~OwnedBuffer();
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

    // The bytes in use; throws the buffer's fault as an engine failure.
    std::span<const std::uint8_t> bytes() const;

private:
    ByteBuffer buffer_;
};

}  // namespace ov::bridge

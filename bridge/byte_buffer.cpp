/*
 * Creates, checks and releases the malloc-backed buffers that carry bytes across the boundary.
 * OwnedBuffer applies the same fault check before reading and before releasing.
 */
#include "bridge/byte_buffer.hpp"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ov::bridge {

std::optional<std::string_view> buffer_fault(const ByteBuffer& buffer) {
    if (buffer.data == nullptr && buffer.capacity != 0) return "buffer data is null but capacity is not 0";
    if (buffer.data == nullptr && buffer.len != 0) return "buffer data is null but len is not 0";
    // With capacity 8, a len of 8 passes and 9 is a fault.
    if (buffer.len > buffer.capacity) return "buffer len exceeds its capacity";
    return std::nullopt;
}

ByteBuffer buffer_copy(std::span<const std::uint8_t> bytes) {
    // Avoids malloc(0), which may return null and would then look like running out of memory.
    if (bytes.empty()) return ByteBuffer{0, 0, nullptr};
    auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (data == nullptr) std::abort();
    std::memcpy(data, bytes.data(), bytes.size());
    return ByteBuffer{bytes.size(), bytes.size(), data};
}

ByteBuffer buffer_copy(std::string_view text) {
    return buffer_copy(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void buffer_release(const ByteBuffer& buffer) {
    if (buffer.capacity == 0) return;
    // Wipes the whole capacity, not just len, and uses sodium_memzero because a plain memset
    // before free may be optimised away.
    sodium_memzero(buffer.data, buffer.capacity);
    std::free(buffer.data);
}

OwnedBuffer::~OwnedBuffer() {
    if (!buffer_fault(buffer_)) buffer_release(buffer_);
}

std::span<const std::uint8_t> OwnedBuffer::bytes() const {
    if (auto fault = buffer_fault(buffer_)) throw std::runtime_error(std::string(*fault));
    return {buffer_.data, buffer_.len};
}

}  // namespace ov::bridge

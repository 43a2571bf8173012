/*
 * Builds a buffer in one block from `malloc`. Writes end in `raw`, which makes room through
 * `reserve` and appends; wider integers are split into halves, high half first, so the bytes come
 * out big-endian. The writer owns the block until `release` passes it to the `ByteBuffer`, whose
 * holder must then free it.
 */
#include "bridge/codec/writer.hpp"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bridge/codec/utf8.hpp"
#include "proto/base/utf8_lossy.hpp"

namespace ov::bridge {

Writer::~Writer() {
    if (data_ != nullptr) {
        sodium_memzero(data_, capacity_);
        std::free(data_);
    }
}

void Writer::reserve(std::size_t extra) {
    // `size_` never exceeds `capacity_`, so this subtraction cannot wrap.
    if (capacity_ - size_ >= extra) return;
    // A full 64-byte block that needs 1 more byte grows to 128; one that needs 100 more grows to
    // 164.
    const std::size_t wanted = std::max({size_ + extra, capacity_ * 2, std::size_t{64}});
    auto* grown = static_cast<std::uint8_t*>(std::malloc(wanted));
    if (grown == nullptr) std::abort();
    if (data_ != nullptr) {
        std::memcpy(grown, data_, size_);
        // The old block may hold secrets (keys cross in buffers): wipe it.
        sodium_memzero(data_, capacity_);
        std::free(data_);
    }
    data_ = grown;
    capacity_ = wanted;
}

void Writer::raw(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    reserve(bytes.size());
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void Writer::u8(std::uint8_t value) {
    raw(std::span{&value, 1});
}

void Writer::u16(std::uint16_t value) {
    u8(static_cast<std::uint8_t>(value >> 8));
    u8(static_cast<std::uint8_t>(value));
}

void Writer::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value >> 16));
    u16(static_cast<std::uint16_t>(value));
}

void Writer::u64(std::uint64_t value) {
    u32(static_cast<std::uint32_t>(value >> 32));
    u32(static_cast<std::uint32_t>(value));
}

void Writer::f32(float value) {
    u32(std::bit_cast<std::uint32_t>(value));
}
void Writer::f64(double value) {
    u64(std::bit_cast<std::uint64_t>(value));
}

void Writer::count(std::size_t value) {
    if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) std::abort();
    u32(static_cast<std::uint32_t>(value));
}

void Writer::byte_string(std::span<const std::uint8_t> bytes) {
    count(bytes.size());
    raw(bytes);
}

void Writer::string(std::string_view text) {
    if (utf8_fault(text)) {
        const std::string repaired = lossy_utf8(text);
        // The count must be that of the repaired text, as its length can differ: one stray FF byte
        // becomes the three bytes of U+FFFD.
        string(repaired);
        return;
    }
    byte_string(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

ByteBuffer Writer::release() {
    ByteBuffer buffer{capacity_, size_, data_};
    // Without this the destructor would wipe and free the block that the buffer now owns. If
    // nothing was written, the buffer is null with length 0.
    data_ = nullptr;
    size_ = capacity_ = 0;
    return buffer;
}

}  // namespace ov::bridge

#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bindings/bridge_internal_error.hpp"

namespace ov::bindings {

// Reads big-endian values one after the other from bytes it views in place.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    // The next `sizeof(T)` bytes, most significant first; bufferOverflow
    // (with the position unchanged) when fewer are left.
    template <std::integral T>
    T readInt() {
        const auto bytes = take(sizeof(T));
        std::uint64_t value = 0;
        for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
        return static_cast<T>(value);
    }

    // A length or count: an i32 that must not be negative.
    std::size_t readLength();

    // A copy of the next `count` bytes.
    std::vector<std::uint8_t> readBytes(std::size_t count);

    std::size_t offset() const { return offset_; }
    bool atEnd() const { return offset_ == data_.size(); }

private:
    std::span<const std::uint8_t> take(std::size_t count);

    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

}  // namespace ov::bindings

/*
 * Decodes nested values from a borrowed byte span, moving one position forward through it. The
 * reads all end in `take`, where the bounds are checked and the position moves; wider numbers are
 * put together from big-endian bytes, and floats reuse the integer readers by bit pattern. The
 * span's memory must outlive the reader.
 */
#include "bridge/codec/reader.hpp"

#include <bit>
#include <cstring>

#include "bridge/codec/lift_error.hpp"
#include "bridge/codec/utf8.hpp"

namespace ov::bridge {

std::span<const std::uint8_t> Reader::take(std::size_t size) {
    // Comparing with the remainder, not with `position_ + size`, cannot overflow. On failure the
    // position stays where it was.
    if (remaining() < size) {
        throw LiftError("not enough bytes remaining in buffer (" + std::to_string(remaining()) + " < " +
                        std::to_string(size) + ")");
    }
    auto bytes = bytes_.subspan(position_, size);
    position_ += size;
    return bytes;
}

template <class T>
T Reader::big_endian() {
    auto bytes = take(sizeof(T));
    T value = 0;
    // For a u16 from 01 02, `value` goes from 0 to 0x01 to 0x0102, which is 258.
    for (std::uint8_t byte : bytes) value = static_cast<T>((value << 8) | byte);
    return value;
}

std::uint8_t Reader::u8() {
    return take(1)[0];
}
std::uint16_t Reader::u16() {
    return big_endian<std::uint16_t>();
}
std::uint32_t Reader::u32() {
    return big_endian<std::uint32_t>();
}
std::uint64_t Reader::u64() {
    return big_endian<std::uint64_t>();
}
float Reader::f32() {
    return std::bit_cast<float>(u32());
}
double Reader::f64() {
    return std::bit_cast<double>(u64());
}

bool Reader::boolean() {
    switch (u8()) {
        case 0:
            return false;
        case 1:
            return true;
        default:
            throw LiftError("unexpected byte for Boolean");
    }
}

std::size_t Reader::count() {
    // FF FF FF FF becomes -1 here and is refused, so a count is at most 2147483647.
    const auto value = static_cast<std::int32_t>(u32());
    if (value < 0) throw LiftError("out of range integral type conversion attempted");
    return static_cast<std::size_t>(value);
}

std::vector<std::uint8_t> Reader::byte_string() {
    auto bytes = take(count());
    return {bytes.begin(), bytes.end()};
}

std::string Reader::string() {
    auto bytes = take(count());
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto fault = utf8_fault(text)) throw LiftError(*fault);
    return text;
}

void Reader::finish() const {
    if (remaining() != 0) {
        throw LiftError("junk data left in buffer after lifting (count: " + std::to_string(remaining()) +
                        ")");
    }
}

}  // namespace ov::bridge

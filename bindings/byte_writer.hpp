#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::bindings {

// Appends big-endian values to a growable array. The array is wiped when the
// writer goes, since it may hold a secret on its way to the engine.
class ByteWriter {
public:
    ByteWriter() = default;
    ~ByteWriter();
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    template <std::integral T>
    void writeInt(T value) {
        const auto bits = static_cast<std::uint64_t>(value);
        for (std::size_t shift = sizeof(T) * 8; shift > 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(bits >> (shift - 8)));
        }
    }

    // A length or count as an i32; a value beyond the i32 range cannot cross
    // the bridge and stops the program.
    void writeLength(std::size_t length);

    void writeBytes(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ov::bindings

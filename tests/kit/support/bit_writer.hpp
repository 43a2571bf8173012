#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov::kit::testing {

// Writes the fields of a parameter set bit by bit, most significant first,
// with the Exp-Golomb codes of H.264 and HEVC.
class BitWriter {
public:
    void bits(std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit(((value >> i) & 1) != 0);
    }
    void ue(std::uint64_t value) {
        const std::uint64_t coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        bits(0, length);
        bits(coded, length + 1);
    }
    void se(std::int64_t value) {
        ue(value > 0 ? 2 * static_cast<std::uint64_t>(value) - 1 : 2 * static_cast<std::uint64_t>(-value));
    }
    // The stop bit, then zeros to the byte's end.
    std::vector<std::uint8_t> finish() {
        bit(true);
        while (count_ % 8 != 0) bit(false);
        return bytes_;
    }

private:
    void bit(bool on) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (on) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

}  // namespace ov::kit::testing

/*
 * Turns the payload of a NAL unit into bytes, bits and Exp-Golomb codes. Everything pulls its
 * bytes through PayloadBytes::take, where prevention bytes are dropped. RbspBits reads forward
 * through one PayloadBytes and looks for the stop bit with another, so asking where the payload
 * ends never moves the reading.
 */
#include "kit/codec/rbsp_bits.hpp"

#include <bit>

namespace ov::kit {

bool PayloadBytes::take(std::uint8_t& byte) {
    while (next_ < payload_.size()) {
        const std::uint8_t value = payload_[next_++];
        if (prevention_ == PreventionBytes::takenOut && zeros_ >= 2 && value == 3) {
            // The count restarts after a dropped 03, so 00 00 03 00 00 03 loses both.
            zeros_ = 0;
            continue;
        }
        zeros_ = value == 0 ? zeros_ + 1 : 0;
        byte = value;
        return true;
    }
    return false;
}

std::vector<std::uint8_t> withoutEmulationPrevention(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> raw;
    raw.reserve(payload.size());
    PayloadBytes bytes(payload, PreventionBytes::takenOut);
    for (std::uint8_t byte = 0; bytes.take(byte);) raw.push_back(byte);
    return raw;
}

// Stops at the last byte wanted: for 00 00 03 01, two bytes give 2 and three give 4.
std::size_t escapedLength(std::span<const std::uint8_t> payload, std::size_t bytes) {
    PayloadBytes in(payload, PreventionBytes::takenOut);
    std::uint8_t byte = 0;
    std::size_t kept = 0;
    while (kept < bytes && in.take(byte)) ++kept;
    return in.taken();
}

RbspBits::RbspBits(std::span<const std::uint8_t> payload, PreventionBytes prevention)
    : payload_(payload), prevention_(prevention), unread_(payload, prevention) {}

const RbspBits::End& RbspBits::end() const {
    if (!end_) {
        End found;
        bool sawOne = false;
        PayloadBytes in(payload_, prevention_);
        for (std::uint8_t byte = 0; in.take(byte); ++found.bytes) {
            if (byte == 0) continue;
            // The last nonzero byte wins: A8 at index 2 gives 16 + 7 - 3 = 20.
            found.stopBit = found.bytes * 8 + 7 - static_cast<std::size_t>(std::countr_zero(byte));
            sawOne = true;
        }
        if (!sawOne) found.stopBit = found.bytes * 8;
        end_ = found;
    }
    return *end_;
}

bool RbspBits::atTrailingBits() const {
    // The second test refuses zero bytes after the stop bit's byte, and a payload without a 1 bit.
    return !failed_ && position_ == end().stopBit && end().stopBit / 8 + 1 == end().bytes;
}

std::uint64_t RbspBits::bits(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | bit();
    return value;
}

std::uint64_t RbspBits::ue() {
    int zeros = 0;
    while (!failed_ && bit() == 0) {
        if (++zeros > 31) failed_ = true;
    }
    if (failed_) return 0;
    // 00101 has two zeros, then 01: 4 - 1 + 1 = 4.
    return (std::uint64_t{1} << zeros) - 1 + bits(zeros);
}

std::uint64_t RbspBits::shortUe() {
    const std::uint64_t value = ue();
    if (value > 30) failed_ = true;
    return value;
}

std::int64_t RbspBits::se() {
    const std::uint64_t code = ue();
    // Codes 1, 2, 3, 4 give 1, -1, 2, -2.
    return (code & 1) != 0 ? static_cast<std::int64_t>((code + 1) / 2) : -static_cast<std::int64_t>(code / 2);
}

std::uint64_t RbspBits::bit() {
    if (bitsLeft_ == 0) {
        if (!unread_.take(byte_)) {
            failed_ = true;
            return 0;
        }
        bitsLeft_ = 8;
    }
    --bitsLeft_;
    ++position_;
    return (byte_ >> bitsLeft_) & 1;
}

}  // namespace ov::kit

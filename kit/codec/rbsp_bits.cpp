#include "kit/codec/rbsp_bits.hpp"

#include <bit>
#include <utility>

namespace ov::kit {

namespace {

// Position of the last 1 bit of `bytes`, or past their end when there is none.
std::size_t lastOneBit(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = bytes.size(); i > 0; --i) {
        if (bytes[i - 1] != 0)
            return (i - 1) * 8 + 7 - static_cast<std::size_t>(std::countr_zero(bytes[i - 1]));
    }
    return bytes.size() * 8;
}

}  // namespace

std::vector<std::uint8_t> withoutEmulationPrevention(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> raw;
    raw.reserve(payload.size());
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        raw.push_back(byte);
    }
    return raw;
}

std::size_t escapedLength(std::span<const std::uint8_t> payload, std::size_t bytes) {
    int zeros = 0;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < payload.size() && kept < bytes; ++i) {
        if (zeros >= 2 && payload[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = payload[i] == 0 ? zeros + 1 : 0;
        ++kept;
    }
    return i;
}

RbspBits::RbspBits(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), stopBit_(lastOneBit(bytes_)) {}

bool RbspBits::atTrailingBits() const {
    return !failed_ && position_ == stopBit_ && stopBit_ / 8 + 1 == bytes_.size();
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
    return (std::uint64_t{1} << zeros) - 1 + bits(zeros);
}

std::uint64_t RbspBits::shortUe() {
    const std::uint64_t value = ue();
    if (value > 30) failed_ = true;
    return value;
}

std::int64_t RbspBits::se() {
    const std::uint64_t code = ue();
    return (code & 1) != 0 ? static_cast<std::int64_t>((code + 1) / 2) : -static_cast<std::int64_t>(code / 2);
}

std::uint64_t RbspBits::bit() {
    if (position_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
    }
    const std::uint64_t value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return value;
}

}  // namespace ov::kit

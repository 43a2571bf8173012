#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ov::kit {

// The payload of a NAL unit without its emulation prevention bytes (00 00 03
// → 00 00), as a decoder removes them: every 03 after two zeros, whatever
// follows it.
std::vector<std::uint8_t> withoutEmulationPrevention(std::span<const std::uint8_t> payload);

// The bytes of `payload` (emulation prevention bytes still in) that hold its
// first `bytes` bytes once they are taken out, those that fall among them
// included; the whole payload when it holds fewer.
std::size_t escapedLength(std::span<const std::uint8_t> payload, std::size_t bytes);

// Reads the bits of a unit's payload most significant first, with the
// Exp-Golomb codes of H.264 and HEVC; a read past the end marks the reader
// failed and gives 0.
class RbspBits {
public:
    explicit RbspBits(std::vector<std::uint8_t> bytes);

    bool failed() const { return failed_; }
    // Whether the reading has taken the unit's stop bit (its last 1 bit),
    // where a decoder's reading ends.
    bool tookStopBit() const { return position_ > stopBit_; }
    // Whether what is left is the stop bit and zeros to the end of its byte,
    // the last byte of the payload.
    bool atTrailingBits() const;
    // Bits read so far.
    std::size_t position() const { return position_; }

    std::uint64_t bits(int count);
    void skip(int count) { bits(count); }
    // Exp-Golomb, unsigned; more than 31 leading zeros marks the reader failed.
    std::uint64_t ue();
    // Exp-Golomb of a field libavcodec reads with its table of codes up to
    // 9 bits long: a longer code (a value beyond 30) marks the reader failed.
    std::uint64_t shortUe();
    // Exp-Golomb, signed.
    std::int64_t se();

private:
    std::uint64_t bit();

    std::vector<std::uint8_t> bytes_;
    std::size_t stopBit_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace ov::kit

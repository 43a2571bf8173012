#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Whether a payload is read with its emulation prevention bytes taken out,
// as a decoder reads it, or as it is stored.
enum class PreventionBytes { takenOut, kept };

// Takes a payload's bytes in order, its emulation prevention bytes left out
// when told.
class PayloadBytes {
public:
    PayloadBytes(std::span<const std::uint8_t> payload, PreventionBytes prevention)
        : payload_(payload), prevention_(prevention) {}

    // The next byte, or false past the end.
    bool take(std::uint8_t& byte);
    // The payload's bytes taken so far, prevention bytes among them included.
    std::size_t taken() const { return next_; }

private:
    std::span<const std::uint8_t> payload_;
    PreventionBytes prevention_;
    std::size_t next_ = 0;
    int zeros_ = 0;  // zero bytes taken just before next_
};

// Reads the bits of a unit's payload most significant first, with the
// Exp-Golomb codes of H.264 and HEVC; a read past the end marks the reader
// failed and gives 0. The payload is read where it lies (it must outlive the
// reader), one byte at a time as the bits are asked for: a reader of a
// header reads no further than the header.
class RbspBits {
public:
    explicit RbspBits(std::span<const std::uint8_t> payload,
                      PreventionBytes prevention = PreventionBytes::takenOut);

    bool failed() const { return failed_; }
    // Whether the reading has taken the unit's stop bit (its last 1 bit),
    // where a decoder's reading ends.
    bool tookStopBit() const { return position_ > end().stopBit; }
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
    // Where the payload's bits end, found by reading it through.
    struct End {
        std::size_t stopBit = 0;  // past the end when there is no 1 bit
        std::size_t bytes = 0;
    };

    std::uint64_t bit();
    const End& end() const;

    const std::span<const std::uint8_t> payload_;
    const PreventionBytes prevention_;
    PayloadBytes unread_;
    std::uint8_t byte_ = 0;  // the byte whose bits are being read
    int bitsLeft_ = 0;       // of byte_
    std::size_t position_ = 0;
    bool failed_ = false;
    mutable std::optional<End> end_;
};

}  // namespace ov::kit

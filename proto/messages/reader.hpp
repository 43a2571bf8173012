#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace ov::proto::wire {

// Why a decode stopped.
enum class DecodeFault : std::uint8_t {
    none,
    end_of_input,
    bad_varint,
    bad_bool,
    bad_utf8,
    bad_option,
    unknown_variant,
    too_large,
    over_bound,
};

// The error text of a fault, as peers and users see it.
std::string_view fault_text(DecodeFault fault);

bool is_valid_utf8(std::span<const std::uint8_t> bytes);

// What a decoded message may hold in memory beyond the size of its input:
// room for every legitimate list (a listing of 5000 entries is about 300 KiB).
inline constexpr std::size_t decode_memory_slack = std::size_t{1} << 20;

// Reads encoded values from the front of a byte span, one pass. Every read
// returns false on failure and records the first fault; the caller stops there.
//
// A wire byte can stand for far more memory than itself (an empty list element
// is one byte on the wire and a whole object in memory), so the reader keeps
// count of what the decoded values hold and refuses a message that would hold
// more than its input plus `decode_memory_slack`.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> input)
        : input_(input), memory_budget_(input.size() + decode_memory_slack) {}

    DecodeFault fault() const { return fault_; }
    std::size_t remaining() const { return input_.size() - position_; }

    // Counts `bytes` of memory that a decoded value takes; fails once the
    // message's budget is spent.
    bool hold(std::size_t bytes) {
        if (bytes > memory_budget_) return fail(DecodeFault::too_large);
        memory_budget_ -= bytes;
        return true;
    }

    bool fail(DecodeFault fault) {
        fault_ = fault;
        return false;
    }

    bool byte(std::uint8_t& out) {
        if (position_ == input_.size()) return fail(DecodeFault::end_of_input);
        out = input_[position_++];
        return true;
    }

    // The next `count` bytes, in place.
    bool take(std::size_t count, std::span<const std::uint8_t>& out) {
        if (count > remaining()) return fail(DecodeFault::end_of_input);
        out = input_.subspan(position_, count);
        position_ += count;
        return true;
    }

    // Unsigned LEB128 for an integer of `Bits` bits: at most ceil(Bits / 7)
    // bytes, and the last of them may not carry bits beyond the width.
    // Longer than necessary forms that end in time are accepted.
    template <unsigned Bits>
    bool varint(std::uint64_t& out) {
        constexpr unsigned max_bytes = (Bits + 6) / 7;
        constexpr unsigned last_byte_limit = (1u << (Bits - 7 * (max_bytes - 1))) - 1;
        std::uint64_t value = 0;
        for (unsigned i = 0; i < max_bytes; ++i) {
            std::uint8_t b;
            if (!byte(b)) return false;
            value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) {
                if (i == max_bytes - 1 && b > last_byte_limit) return fail(DecodeFault::bad_varint);
                out = value;
                return true;
            }
        }
        return fail(DecodeFault::bad_varint);
    }

    bool f32(float& out) {
        std::span<const std::uint8_t> le;
        if (!take(4, le)) return false;
        const std::uint32_t bits =
            static_cast<std::uint32_t>(le[0]) | static_cast<std::uint32_t>(le[1]) << 8 |
            static_cast<std::uint32_t>(le[2]) << 16 | static_cast<std::uint32_t>(le[3]) << 24;
        out = std::bit_cast<float>(bits);
        return true;
    }

private:
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
    std::size_t memory_budget_;
    DecodeFault fault_ = DecodeFault::none;
};

}  // namespace ov::proto::wire

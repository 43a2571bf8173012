/*
 * Holds the parts of decoding that need no reader state: the error texts for faults and the check
 * that a text is well-formed UTF-8. The check makes one pass, skipping ASCII in blocks and testing
 * other characters byte by byte, and stops at the first bad sequence. Empty input is valid.
 */
#include "proto/messages/reader.hpp"

#include <cstring>

namespace ov::proto::wire {

std::string_view fault_text(DecodeFault fault) {
    switch (fault) {
        case DecodeFault::none:
            // Leaves the switch for the general text below, which also serves a failure that
            // recorded no fault.
            break;
        case DecodeFault::end_of_input:
            return "Hit the end of buffer, expected more data";
        case DecodeFault::bad_varint:
            return "Found a varint that did not terminate within its maximum length";
        case DecodeFault::bad_bool:
            return "Found a bool that wasn't 0 or 1";
        case DecodeFault::bad_utf8:
            return "Tried to parse invalid utf-8";
        case DecodeFault::bad_option:
            return "Found an Option discriminant that wasn't 0 or 1";
        case DecodeFault::unknown_variant:
            return "Deserialization error: unknown variant tag";
        case DecodeFault::too_large:
            return "Deserialization error: the message holds more than its frame allows";
        case DecodeFault::over_bound:
            return "Deserialization error: a field is longer than its bound";
    }
    return "Deserialization error";
}

// Well-formed UTF-8 as Unicode defines it: shortest forms only, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p != end) {
        // Plain ASCII goes eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            // memcpy reads the word without requiring `p` to be aligned.
            std::memcpy(&word, p, sizeof word);
            // Tests the top bit of all eight bytes at once, so byte order does not matter. One set
            // bit sends the whole block to the single-byte path below.
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;  // bounds of the second byte
        // 0x80 to 0xBF cannot start a character, and 0xC0 and 0xC1 could only begin overlong forms
        // of ASCII, so these fall through to the refusal.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 9F BF would spell U+07FF, which fits in two bytes; its 9F is below A0 and is
            // refused.
            if (lead == 0xE0) low = 0xA0;   // overlong
            // ED A0 80 would be U+D800, the first surrogate.
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must come before the reads of p[1] and beyond: a text cut off after E2 82 has two bytes
        // left where three are needed.
        if (static_cast<std::size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            // Later bytes need only the form 10xxxxxx, as the narrower limits apply to the second
            // byte alone.
            if ((p[i] & 0xC0) != 0x80) return false;
        }
        p += length;
    }
    return true;
}

}  // namespace ov::proto::wire

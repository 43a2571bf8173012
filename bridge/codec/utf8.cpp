#include "bridge/codec/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace ov::bridge {
namespace {

bool continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Whether `second` may follow the lead byte `first` of a three- or four-byte
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_second(std::uint8_t first, std::uint8_t second) {
    if (first == 0xE0) return second >= 0xA0 && second <= 0xBF;
    if (first == 0xED) return second >= 0x80 && second <= 0x9F;
    if (first == 0xF0) return second >= 0x90 && second <= 0xBF;
    if (first == 0xF4) return second >= 0x80 && second <= 0x8F;
    return continuation(second);
}

std::size_t sequence_width(std::uint8_t first) {
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return 2;
    if (first >= 0xE0 && first <= 0xEF) return 3;
    if (first >= 0xF0 && first <= 0xF4) return 4;
    return 0;
}

std::string invalid(std::size_t length, std::size_t index) {
    return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
           std::to_string(index);
}

std::string incomplete(std::size_t index) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(index);
}

}  // namespace

std::optional<std::string> utf8_fault(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t first = bytes[i];
        const std::size_t width = sequence_width(first);
        if (width == 1) {
            ++i;
            continue;
        }
        if (width == 0) return invalid(1, i);
        // Each following byte is checked in turn; the sequence is invalid
        // over the bytes that were good so far, incomplete when the text
        // ends first.
        for (std::size_t k = 1; k < width; ++k) {
            if (i + k >= size) return incomplete(i);
            const std::uint8_t next = bytes[i + k];
            const bool good = k == 1 && width > 2 ? valid_second(first, next) : continuation(next);
            if (!good) return invalid(k, i);
        }
        i += width;
    }
    return std::nullopt;
}

}  // namespace ov::bridge

/*
 * Converts hardware addresses between bytes and text and classifies them by value. Parsing takes
 * exactly the layout that `mac_text` writes, except that upper-case digits pass too, so text that
 * was written here reads back to the same bytes.
 */
#include "client/wake/mac_address.hpp"

#include <algorithm>

namespace ov::client {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

std::string mac_text(const MacAddress& mac) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) text += ':';
        text += digits[mac[i] >> 4];
        text += digits[mac[i] & 0x0f];
    }
    return text;
}

std::optional<MacAddress> parse_mac_text(std::string_view text) {
    // Six pairs of digits and five colons make 17 characters; with the length fixed, the indexing
    // below stays inside the text.
    if (text.size() != 17) return std::nullopt;
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        // Each byte takes three characters with its colon: byte 2 has its digits at 6 and 7 and
        // the colon before it at 5.
        const std::size_t at = i * 3;
        if (i > 0 && text[at - 1] != ':') return std::nullopt;
        const auto high = hex_digit(text[at]);
        const auto low = hex_digit(text[at + 1]);
        if (!high || !low) return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return mac;
}

bool is_hardware_address(const MacAddress& mac) {
    const auto all = [&](std::uint8_t value) {
        return std::all_of(mac.begin(), mac.end(), [&](std::uint8_t b) { return b == value; });
    };
    return !all(0x00) && !all(0xff);
}

bool is_group_address(const MacAddress& mac) {
    return (mac[0] & 0x01) != 0;
}

}  // namespace ov::client

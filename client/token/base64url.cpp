/*
 * Converts between bytes and unpadded Base64url text through a small buffer, where `bits` holds
 * the pending bits and `held` counts them. The decoder takes in six bits and gives out eight, the
 * encoder the reverse. Both use one alphabet, from which the reverse table is built at compile
 * time.
 */
#include "client/token/base64url.hpp"

#include <array>
#include <string>

namespace ov::client {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t not_a_symbol = 0xFF;

constexpr std::array<std::uint8_t, 256> make_symbol_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_symbol);
    for (std::size_t i = 0; i < alphabet.size(); ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}

constexpr std::array<std::uint8_t, 256> symbol_values = make_symbol_values();

Error bad_symbol(std::string_view text, std::size_t offset) {
    // The offending character itself is not shown: the text may be a credential.
    const char* what = text[offset] == '=' ? "padding is not allowed" : "invalid Base64url character";
    return Error(std::string(what) + " at offset " + std::to_string(offset));
}

}  // namespace

Result<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps characters above 0x7F from becoming a negative index.
        const std::uint8_t value = symbol_values[static_cast<unsigned char>(text[i])];
        if (value == not_a_symbol) return bad_symbol(text, i);
        bits = (bits << 6) | value;
        held += 6;
        if (held >= 8) {
            held -= 8;
            // For "TQ", 19 and 16 make 1232 in 12 bits; 1232 >> 4 is 77, "M", and the four bits
            // left are zero. "TR" would leave 1 and be refused below.
            out.push_back(static_cast<std::uint8_t>(bits >> held));
            bits &= (1u << held) - 1;
        }
    }
    // Four symbols carry three bytes; one symbol alone carries no whole byte.
    if (held == 6) return Error("Base64url text leaves a single symbol over");
    if (bits != 0) return Error("Base64url text has non-zero bits after its last byte");
    return out;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (const std::uint8_t byte : bytes) {
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out.push_back(alphabet[(bits >> held) & 0x3F]);
        }
        bits &= (1u << held) - 1;
    }
    // Fills the last symbol with zero bits: byte 77 gives "T" and leaves 1 in two bits, and 1 << 4
    // is 16, "Q".
    if (held > 0) out.push_back(alphabet[(bits << (6 - held)) & 0x3F]);
    return out;
}

}  // namespace ov::client

/*
 * Writes the quoted texts and floats of the debug forms; bytes from 0x80 up pass through
 * unchanged, which keeps UTF-8 characters whole.
 */
#include "proto/messages/debug.hpp"

#include <array>
#include <charconv>
#include <ios>

namespace ov::proto::wire {

void print_text(std::ostream& out, std::string_view text) {
    out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out << "\\u{" << std::hex << static_cast<unsigned>(byte) << std::dec << '}';
        } else {
            out << c;
        }
    }
    out << '"';
}

void print_f32(std::ostream& out, float value) {
    std::array<char, 32> digits;
    // The shortest digits that read back as the same float; no terminating zero is written, hence
    // the explicit length below.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.write(digits.data(), end - digits.data());
}

}  // namespace ov::proto::wire

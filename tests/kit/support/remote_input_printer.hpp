/*
 * Writes an input record as a short call-like text, with the form picked at compile time for each
 * type the action can hold.
 */
#pragma once

#include <ostream>
#include <type_traits>
#include <variant>

#include "kit/input/remote_input.hpp"

namespace ov::kit {

// How the tests' failure messages show a record.
inline void PrintTo(const RemoteInput& input, std::ostream* os) {
    std::visit(
        [os](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            // A type not named in these branches falls to the last one, which needs hid and down
            // to compile. That branch returns the stream to decimal, or later numbers would print
            // in hexadecimal too.
            if constexpr (std::is_same_v<A, RemoteInput::Move>) {
                *os << "move(" << a.x << ", " << a.y << ")";
            } else if constexpr (std::is_same_v<A, RemoteInput::ButtonChange>) {
                *os << "button(" << static_cast<int>(a.button) << ", " << a.down << ", " << a.x << ", " << a.y
                    << ", " << a.clicks << ")";
            } else if constexpr (std::is_same_v<A, RemoteInput::Scroll>) {
                *os << "scroll(" << a.dx << ", " << a.dy << ")";
            } else {
                *os << "key(0x" << std::hex << a.hid << std::dec << ", " << a.down << ")";
            }
        },
        input.action);
}

}  // namespace ov::kit

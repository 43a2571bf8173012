#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>

namespace ov::kit {

// One remote-control action. Positions are fractions 0..1 of the remote
// screen's image from its top-left corner; keys are USB HID usages of the
// Keyboard/Keypad page, never the sending machine's key codes.
struct RemoteInput {
    enum class Button { left, right, middle };

    // The pointer is at (x, y).
    struct Move {
        double x = 0;
        double y = 0;
        bool operator==(const Move&) const = default;
    };
    // A mouse button went down or up at (x, y); `clicks` is the local event's click count.
    struct ButtonChange {
        Button button = Button::left;
        bool down = false;
        double x = 0;
        double y = 0;
        std::int64_t clicks = 1;
        bool operator==(const ButtonChange&) const = default;
    };
    // Scroll by this many pixels, in the local platform's sign convention.
    struct Scroll {
        double dx = 0;
        double dy = 0;
        bool operator==(const Scroll&) const = default;
    };
    // The key with this HID usage went down or up.
    struct Key {
        std::uint16_t hid = 0;
        bool down = false;
        bool operator==(const Key&) const = default;
    };

    std::variant<Move, ButtonChange, Scroll, Key> action;

    static RemoteInput move(double x, double y) { return {Move{x, y}}; }
    static RemoteInput button(Button b, bool down, double x, double y, std::int64_t clicks) {
        return {ButtonChange{b, down, x, y, clicks}};
    }
    static RemoteInput scroll(double dx, double dy) { return {Scroll{dx, dy}}; }
    static RemoteInput key(std::uint16_t hid, bool down) { return {Key{hid, down}}; }

    // Same case and numerically equal values (0.0 equals -0.0).
    bool operator==(const RemoteInput&) const = default;
};

}  // namespace ov::kit

template <>
struct std::hash<ov::kit::RemoteInput::Button> {
    std::size_t operator()(ov::kit::RemoteInput::Button b) const noexcept {
        return std::hash<int>()(static_cast<int>(b));
    }
};

#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct _XDisplay;  // Xlib's Display

namespace ov::kit {

// X key codes of the keys of the key map, as one X server numbers them.
// The table is built from the key names of the server's keyboard (the X
// keyboard extension), so it holds whatever key codes the server uses; a
// server without key names gets the evdev numbering (kernel code + 8).
// Usages outside the key map, and keys the server has no name for, have no
// key code; key codes of other keys have no usage, but for the level-3 shift
// key (AltGr), which reads as Right Alt.
class XKeyMap {
public:
    static XKeyMap fromServer(_XDisplay* display);
    // Kernel code + 8: what an X server with evdev key codes uses.
    static XKeyMap fromEvdevNumbering();

    std::optional<std::uint8_t> keycode(std::uint16_t fromHID) const;
    std::optional<std::uint16_t> hid(std::uint32_t fromKeycode) const;

    // Whether the table came from the server's key names.
    bool fromKeyNames() const { return fromKeyNames_; }

private:
    XKeyMap() = default;
    void add(std::uint16_t hid, std::uint8_t keycode);
    // A further key code that reads as `hid`, unless another usage has it.
    void addReadOnly(std::uint16_t hid, std::uint8_t keycode);

    std::array<std::uint8_t, 256> keycodeByHID_{};   // 0: none (X key codes start at 8)
    std::array<std::uint16_t, 256> hidByKeycode_{};  // 0: none
    bool fromKeyNames_ = false;
};

}  // namespace ov::kit

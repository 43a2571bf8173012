#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ov::kit {

// One key of the key map as Linux knows it.
struct LinuxKey {
    std::uint16_t hid;    // USB HID usage (Keyboard/Keypad page)
    std::uint16_t evdev;  // the kernel's input event code (KEY_*)
    char xkbName[5];      // the X keyboard extension's key name under evdev key codes
};

// The usages of KeyMap, nothing more: usages outside it are dropped both ways.
extern const std::array<LinuxKey, 119> kLinuxKeys;

const LinuxKey* linuxKeyForHID(std::uint16_t hid);

std::optional<std::uint16_t> evdevCode(std::uint16_t fromHID);
std::optional<std::uint16_t> hidUsage(std::uint16_t fromEvdev);

}  // namespace ov::kit

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace ov::kit {

// The fixed table between Mac virtual key codes and USB HID usages
// (Keyboard/Keypad page). Keys outside it are neither sent nor injected.
struct KeyMap {
    KeyMap() = delete;

    struct Pair {
        std::uint16_t mac;
        std::uint16_t hid;
    };

    static const std::array<Pair, 119> pairs;

    // Built once, on first use, from `pairs`.
    static const std::unordered_map<std::uint16_t, std::uint16_t>& macToHID();
    static const std::unordered_map<std::uint16_t, std::uint16_t>& hidToMac();

    static std::optional<std::uint16_t> hid(std::uint16_t fromMac);
    static std::optional<std::uint16_t> mac(std::uint16_t fromHID);

    // The eight modifier usages 0xE0..0xE7 (Control, Shift, Alt, GUI on both sides); not Caps Lock.
    static constexpr bool isModifier(std::uint16_t hid) { return (hid & 0xFFF8) == 0xE0; }
};

}  // namespace ov::kit

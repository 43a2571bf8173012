#include "kit/input/key_map.hpp"

#include <cstdlib>

namespace ov::kit {

namespace {

using Map = std::unordered_map<std::uint16_t, std::uint16_t>;

Map buildMap(bool fromMac) {
    Map map;
    map.reserve(KeyMap::pairs.size());
    for (const KeyMap::Pair& pair : KeyMap::pairs) {
        const bool added = map.emplace(fromMac ? pair.mac : pair.hid, fromMac ? pair.hid : pair.mac).second;
        if (!added) std::abort();  // a key twice in the table
    }
    return map;
}

std::optional<std::uint16_t> find(const Map& map, std::uint16_t key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// {Mac virtual key code, HID usage}, named by the HID usage.
const std::array<KeyMap::Pair, 119> KeyMap::pairs{{
    {0x00, 0x04},  // A
    {0x0B, 0x05},  // B
    {0x08, 0x06},  // C
    {0x02, 0x07},  // D
    {0x0E, 0x08},  // E
    {0x03, 0x09},  // F
    {0x05, 0x0A},  // G
    {0x04, 0x0B},  // H
    {0x22, 0x0C},  // I
    {0x26, 0x0D},  // J
    {0x28, 0x0E},  // K
    {0x25, 0x0F},  // L
    {0x2E, 0x10},  // M
    {0x2D, 0x11},  // N
    {0x1F, 0x12},  // O
    {0x23, 0x13},  // P
    {0x0C, 0x14},  // Q
    {0x0F, 0x15},  // R
    {0x01, 0x16},  // S
    {0x11, 0x17},  // T
    {0x20, 0x18},  // U
    {0x09, 0x19},  // V
    {0x0D, 0x1A},  // W
    {0x07, 0x1B},  // X
    {0x10, 0x1C},  // Y
    {0x06, 0x1D},  // Z
    {0x12, 0x1E},  // 1
    {0x13, 0x1F},  // 2
    {0x14, 0x20},  // 3
    {0x15, 0x21},  // 4
    {0x17, 0x22},  // 5
    {0x16, 0x23},  // 6
    {0x1A, 0x24},  // 7
    {0x1C, 0x25},  // 8
    {0x19, 0x26},  // 9
    {0x1D, 0x27},  // 0
    {0x24, 0x28},  // Return (Enter)
    {0x35, 0x29},  // Escape
    {0x33, 0x2A},  // Delete (Backspace)
    {0x30, 0x2B},  // Tab
    {0x31, 0x2C},  // Spacebar
    {0x1B, 0x2D},  // Minus and underscore
    {0x18, 0x2E},  // Equals and plus
    {0x21, 0x2F},  // Left bracket and brace
    {0x1E, 0x30},  // Right bracket and brace
    {0x2A, 0x31},  // Backslash and vertical bar
    {0x29, 0x33},  // Semicolon and colon
    {0x27, 0x34},  // Apostrophe and quote
    {0x32, 0x35},  // Grave accent and tilde
    {0x2B, 0x36},  // Comma and less-than
    {0x2F, 0x37},  // Period and greater-than
    {0x2C, 0x38},  // Slash and question mark
    {0x39, 0x39},  // Caps Lock
    {0x0A, 0x64},  // Non-US backslash and vertical bar
    {0x7A, 0x3A},  // F1
    {0x78, 0x3B},  // F2
    {0x63, 0x3C},  // F3
    {0x76, 0x3D},  // F4
    {0x60, 0x3E},  // F5
    {0x61, 0x3F},  // F6
    {0x62, 0x40},  // F7
    {0x64, 0x41},  // F8
    {0x65, 0x42},  // F9
    {0x6D, 0x43},  // F10
    {0x67, 0x44},  // F11
    {0x6F, 0x45},  // F12
    {0x69, 0x68},  // F13
    {0x6B, 0x69},  // F14
    {0x71, 0x6A},  // F15
    {0x6A, 0x6B},  // F16
    {0x40, 0x6C},  // F17
    {0x4F, 0x6D},  // F18
    {0x50, 0x6E},  // F19
    {0x5A, 0x6F},  // F20
    {0x72, 0x49},  // Insert
    {0x73, 0x4A},  // Home
    {0x74, 0x4B},  // Page Up
    {0x75, 0x4C},  // Delete Forward
    {0x77, 0x4D},  // End
    {0x79, 0x4E},  // Page Down
    {0x7C, 0x4F},  // Right Arrow
    {0x7B, 0x50},  // Left Arrow
    {0x7D, 0x51},  // Down Arrow
    {0x7E, 0x52},  // Up Arrow
    {0x47, 0x53},  // Keypad Num Lock and Clear
    {0x4B, 0x54},  // Keypad slash
    {0x43, 0x55},  // Keypad asterisk
    {0x4E, 0x56},  // Keypad minus
    {0x45, 0x57},  // Keypad plus
    {0x4C, 0x58},  // Keypad Enter
    {0x53, 0x59},  // Keypad 1
    {0x54, 0x5A},  // Keypad 2
    {0x55, 0x5B},  // Keypad 3
    {0x56, 0x5C},  // Keypad 4
    {0x57, 0x5D},  // Keypad 5
    {0x58, 0x5E},  // Keypad 6
    {0x59, 0x5F},  // Keypad 7
    {0x5B, 0x60},  // Keypad 8
    {0x5C, 0x61},  // Keypad 9
    {0x52, 0x62},  // Keypad 0
    {0x41, 0x63},  // Keypad period
    {0x51, 0x67},  // Keypad equals
    {0x6E, 0x65},  // Application
    {0x4A, 0x7F},  // Mute
    {0x48, 0x80},  // Volume Up
    {0x49, 0x81},  // Volume Down
    {0x5F, 0x85},  // Keypad Comma
    {0x5E, 0x87},  // International1
    {0x5D, 0x89},  // International3
    {0x68, 0x90},  // LANG1
    {0x66, 0x91},  // LANG2
    {0x3B, 0xE0},  // Left Control
    {0x38, 0xE1},  // Left Shift
    {0x3A, 0xE2},  // Left Alt
    {0x37, 0xE3},  // Left GUI
    {0x3E, 0xE4},  // Right Control
    {0x3C, 0xE5},  // Right Shift
    {0x3D, 0xE6},  // Right Alt
    {0x36, 0xE7},  // Right GUI
}};

const Map& KeyMap::macToHID() {
    static const Map map = buildMap(true);
    return map;
}

const Map& KeyMap::hidToMac() {
    static const Map map = buildMap(false);
    return map;
}

std::optional<std::uint16_t> KeyMap::hid(std::uint16_t fromMac) {
    return find(macToHID(), fromMac);
}

std::optional<std::uint16_t> KeyMap::mac(std::uint16_t fromHID) {
    return find(hidToMac(), fromHID);
}

}  // namespace ov::kit

#include "kit/input/linux_key_table.hpp"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace ov::kit {

// Every usage of the key map, in its order, with the kernel's code for the
// key and the name the X keyboard extension's evdev key codes give it.
const std::array<LinuxKey, 119> kLinuxKeys{{
    {0x04, KEY_A, "AC01"},           // A
    {0x05, KEY_B, "AB05"},           // B
    {0x06, KEY_C, "AB03"},           // C
    {0x07, KEY_D, "AC03"},           // D
    {0x08, KEY_E, "AD03"},           // E
    {0x09, KEY_F, "AC04"},           // F
    {0x0A, KEY_G, "AC05"},           // G
    {0x0B, KEY_H, "AC06"},           // H
    {0x0C, KEY_I, "AD08"},           // I
    {0x0D, KEY_J, "AC07"},           // J
    {0x0E, KEY_K, "AC08"},           // K
    {0x0F, KEY_L, "AC09"},           // L
    {0x10, KEY_M, "AB07"},           // M
    {0x11, KEY_N, "AB06"},           // N
    {0x12, KEY_O, "AD09"},           // O
    {0x13, KEY_P, "AD10"},           // P
    {0x14, KEY_Q, "AD01"},           // Q
    {0x15, KEY_R, "AD04"},           // R
    {0x16, KEY_S, "AC02"},           // S
    {0x17, KEY_T, "AD05"},           // T
    {0x18, KEY_U, "AD07"},           // U
    {0x19, KEY_V, "AB04"},           // V
    {0x1A, KEY_W, "AD02"},           // W
    {0x1B, KEY_X, "AB02"},           // X
    {0x1C, KEY_Y, "AD06"},           // Y
    {0x1D, KEY_Z, "AB01"},           // Z
    {0x1E, KEY_1, "AE01"},           // 1
    {0x1F, KEY_2, "AE02"},           // 2
    {0x20, KEY_3, "AE03"},           // 3
    {0x21, KEY_4, "AE04"},           // 4
    {0x22, KEY_5, "AE05"},           // 5
    {0x23, KEY_6, "AE06"},           // 6
    {0x24, KEY_7, "AE07"},           // 7
    {0x25, KEY_8, "AE08"},           // 8
    {0x26, KEY_9, "AE09"},           // 9
    {0x27, KEY_0, "AE10"},           // 0
    {0x28, KEY_ENTER, "RTRN"},       // Return
    {0x29, KEY_ESC, "ESC"},          // Escape
    {0x2A, KEY_BACKSPACE, "BKSP"},   // Backspace
    {0x2B, KEY_TAB, "TAB"},          // Tab
    {0x2C, KEY_SPACE, "SPCE"},       // Space
    {0x2D, KEY_MINUS, "AE11"},       // Minus
    {0x2E, KEY_EQUAL, "AE12"},       // Equals
    {0x2F, KEY_LEFTBRACE, "AD11"},   // Left bracket
    {0x30, KEY_RIGHTBRACE, "AD12"},  // Right bracket
    {0x31, KEY_BACKSLASH, "BKSL"},   // Backslash
    {0x33, KEY_SEMICOLON, "AC10"},   // Semicolon
    {0x34, KEY_APOSTROPHE, "AC11"},  // Apostrophe
    {0x35, KEY_GRAVE, "TLDE"},       // Grave accent
    {0x36, KEY_COMMA, "AB08"},       // Comma
    {0x37, KEY_DOT, "AB09"},         // Period
    {0x38, KEY_SLASH, "AB10"},       // Slash
    {0x39, KEY_CAPSLOCK, "CAPS"},    // Caps Lock
    {0x64, KEY_102ND, "LSGT"},       // Non-US backslash
    {0x3A, KEY_F1, "FK01"},          // F1
    {0x3B, KEY_F2, "FK02"},          // F2
    {0x3C, KEY_F3, "FK03"},          // F3
    {0x3D, KEY_F4, "FK04"},          // F4
    {0x3E, KEY_F5, "FK05"},          // F5
    {0x3F, KEY_F6, "FK06"},          // F6
    {0x40, KEY_F7, "FK07"},          // F7
    {0x41, KEY_F8, "FK08"},          // F8
    {0x42, KEY_F9, "FK09"},          // F9
    {0x43, KEY_F10, "FK10"},         // F10
    {0x44, KEY_F11, "FK11"},         // F11
    {0x45, KEY_F12, "FK12"},         // F12
    {0x68, KEY_F13, "FK13"},         // F13
    {0x69, KEY_F14, "FK14"},         // F14
    {0x6A, KEY_F15, "FK15"},         // F15
    {0x6B, KEY_F16, "FK16"},         // F16
    {0x6C, KEY_F17, "FK17"},         // F17
    {0x6D, KEY_F18, "FK18"},         // F18
    {0x6E, KEY_F19, "FK19"},         // F19
    {0x6F, KEY_F20, "FK20"},         // F20
    {0x49, KEY_INSERT, "INS"},       // Insert
    {0x4A, KEY_HOME, "HOME"},        // Home
    {0x4B, KEY_PAGEUP, "PGUP"},      // Page Up
    {0x4C, KEY_DELETE, "DELE"},      // Delete Forward
    {0x4D, KEY_END, "END"},          // End
    {0x4E, KEY_PAGEDOWN, "PGDN"},    // Page Down
    {0x4F, KEY_RIGHT, "RGHT"},       // Right Arrow
    {0x50, KEY_LEFT, "LEFT"},        // Left Arrow
    {0x51, KEY_DOWN, "DOWN"},        // Down Arrow
    {0x52, KEY_UP, "UP"},            // Up Arrow
    {0x53, KEY_NUMLOCK, "NMLK"},     // Num Lock
    {0x54, KEY_KPSLASH, "KPDV"},     // Keypad slash
    {0x55, KEY_KPASTERISK, "KPMU"},  // Keypad asterisk
    {0x56, KEY_KPMINUS, "KPSU"},     // Keypad minus
    {0x57, KEY_KPPLUS, "KPAD"},      // Keypad plus
    {0x58, KEY_KPENTER, "KPEN"},     // Keypad Enter
    {0x59, KEY_KP1, "KP1"},          // Keypad 1
    {0x5A, KEY_KP2, "KP2"},          // Keypad 2
    {0x5B, KEY_KP3, "KP3"},          // Keypad 3
    {0x5C, KEY_KP4, "KP4"},          // Keypad 4
    {0x5D, KEY_KP5, "KP5"},          // Keypad 5
    {0x5E, KEY_KP6, "KP6"},          // Keypad 6
    {0x5F, KEY_KP7, "KP7"},          // Keypad 7
    {0x60, KEY_KP8, "KP8"},          // Keypad 8
    {0x61, KEY_KP9, "KP9"},          // Keypad 9
    {0x62, KEY_KP0, "KP0"},          // Keypad 0
    {0x63, KEY_KPDOT, "KPDL"},       // Keypad period
    {0x67, KEY_KPEQUAL, "KPEQ"},     // Keypad equals
    {0x65, KEY_COMPOSE, "COMP"},     // Application
    {0x7F, KEY_MUTE, "MUTE"},        // Mute
    {0x80, KEY_VOLUMEUP, "VOL+"},    // Volume Up
    {0x81, KEY_VOLUMEDOWN, "VOL-"},  // Volume Down
    {0x85, KEY_KPCOMMA, "I129"},     // Keypad Comma
    {0x87, KEY_RO, "AB11"},          // International1
    {0x89, KEY_YEN, "AE13"},         // International3
    {0x90, KEY_HANGEUL, "HNGL"},     // LANG1
    {0x91, KEY_HANJA, "HJCV"},       // LANG2
    {0xE0, KEY_LEFTCTRL, "LCTL"},    // Left Control
    {0xE1, KEY_LEFTSHIFT, "LFSH"},   // Left Shift
    {0xE2, KEY_LEFTALT, "LALT"},     // Left Alt
    {0xE3, KEY_LEFTMETA, "LWIN"},    // Left GUI
    {0xE4, KEY_RIGHTCTRL, "RCTL"},   // Right Control
    {0xE5, KEY_RIGHTSHIFT, "RTSH"},  // Right Shift
    {0xE6, KEY_RIGHTALT, "RALT"},    // Right Alt
    {0xE7, KEY_RIGHTMETA, "RWIN"},   // Right GUI
}};

const LinuxKey* linuxKeyForHID(std::uint16_t hid) {
    const auto it =
        std::find_if(kLinuxKeys.begin(), kLinuxKeys.end(), [hid](const LinuxKey& k) { return k.hid == hid; });
    return it == kLinuxKeys.end() ? nullptr : &*it;
}

std::optional<std::uint16_t> evdevCode(std::uint16_t fromHID) {
    const LinuxKey* key = linuxKeyForHID(fromHID);
    if (key == nullptr) return std::nullopt;
    return key->evdev;
}

std::optional<std::uint16_t> hidUsage(std::uint16_t fromEvdev) {
    const auto it = std::find_if(kLinuxKeys.begin(), kLinuxKeys.end(),
                                 [fromEvdev](const LinuxKey& k) { return k.evdev == fromEvdev; });
    if (it == kLinuxKeys.end()) return std::nullopt;
    return it->hid;
}

}  // namespace ov::kit

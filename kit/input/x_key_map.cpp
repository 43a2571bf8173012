#include "kit/input/x_key_map.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <string>

#include "kit/input/linux_key_table.hpp"

namespace ov::kit {

namespace {

constexpr int kEvdevOffset = 8;

// The level-3 shift key, AltGr on many layouts, which X keyboards have apart
// from Right Alt (what xdotool and some keyboards send): read as Right Alt,
// the key AltGr is on a USB keyboard. Never injected: Right Alt's own key is.
constexpr std::uint16_t kRightAltUsage = 0xE6;
constexpr char kLevel3ShiftName[] = "LVL3";
constexpr int kLevel3ShiftEvdevKeycode = 92;

struct KeyboardFree {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using Keyboard = std::unique_ptr<XkbDescRec, KeyboardFree>;

std::string keyName(const char (&name)[XkbKeyNameLength]) {
    std::string text(name, XkbKeyNameLength);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// Key code by key name, aliases included, as the server's keyboard has them.
std::map<std::string, int> serverKeyNames(Display* display) {
    std::map<std::string, int> names;
    Keyboard xkb(XkbGetMap(display, 0, XkbUseCoreKbd));
    if (!xkb) return names;
    if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, xkb.get()) != Success || !xkb->names ||
        !xkb->names->keys) {
        return names;
    }
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        const std::string name = keyName(xkb->names->keys[code].name);
        if (!name.empty()) names.emplace(name, code);
    }
    for (int i = 0; i < xkb->names->num_key_aliases; ++i) {
        const XkbKeyAliasRec& alias = xkb->names->key_aliases[i];
        const auto real = names.find(keyName(alias.real));
        if (real != names.end()) names.emplace(keyName(alias.alias), real->second);
    }
    return names;
}

}  // namespace

void XKeyMap::add(std::uint16_t hid, std::uint8_t keycode) {
    // The first usage to claim a key code keeps it, so both directions stay exact inverses.
    if (hid >= keycodeByHID_.size() || keycode == 0 || hidByKeycode_[keycode] != 0) return;
    keycodeByHID_[hid] = keycode;
    hidByKeycode_[keycode] = hid;
}

void XKeyMap::addReadOnly(std::uint16_t hid, std::uint8_t keycode) {
    if (keycode != 0 && hidByKeycode_[keycode] == 0) hidByKeycode_[keycode] = hid;
}

XKeyMap XKeyMap::fromEvdevNumbering() {
    XKeyMap map;
    for (const LinuxKey& key : kLinuxKeys) {
        const int keycode = key.evdev + kEvdevOffset;
        if (keycode <= 255) map.add(key.hid, static_cast<std::uint8_t>(keycode));
    }
    map.addReadOnly(kRightAltUsage, kLevel3ShiftEvdevKeycode);
    return map;
}

XKeyMap XKeyMap::fromServer(_XDisplay* display) {
    const auto names = serverKeyNames(display);
    if (names.empty()) return fromEvdevNumbering();
    const auto keycodeNamed = [&names](const char* name) -> std::optional<std::uint8_t> {
        const auto found = names.find(name);
        if (found == names.end() || found->second < 8 || found->second > 255) return std::nullopt;
        return static_cast<std::uint8_t>(found->second);
    };
    XKeyMap map;
    map.fromKeyNames_ = true;
    for (const LinuxKey& key : kLinuxKeys) {
        if (const auto keycode = keycodeNamed(key.xkbName)) map.add(key.hid, *keycode);
    }
    if (const auto keycode = keycodeNamed(kLevel3ShiftName)) map.addReadOnly(kRightAltUsage, *keycode);
    return map;
}

std::optional<std::uint8_t> XKeyMap::keycode(std::uint16_t fromHID) const {
    if (fromHID >= keycodeByHID_.size() || keycodeByHID_[fromHID] == 0) return std::nullopt;
    return keycodeByHID_[fromHID];
}

std::optional<std::uint16_t> XKeyMap::hid(std::uint32_t fromKeycode) const {
    if (fromKeycode >= hidByKeycode_.size() || hidByKeycode_[fromKeycode] == 0) return std::nullopt;
    return hidByKeycode_[fromKeycode];
}

}  // namespace ov::kit

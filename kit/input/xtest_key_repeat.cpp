/*
 * Reads and changes the auto-repeat bits of one X input device through XKB. The constructor looks
 * the device up once with XInput 2 and keeps its id; without one, repeats() answers false and
 * set() returns at once. Otherwise both fetch the device's controls from the server on each call,
 * so nothing is cached between calls.
 */
#include "kit/input/xtest_key_repeat.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <cstring>
#include <memory>

namespace ov::kit {

namespace {

struct KeyboardDescriptionFree {
    // True frees the description itself along with its parts, the controls included.
    void operator()(XkbDescPtr description) const { XkbFreeKeyboard(description, 0, True); }
};
using KeyboardDescription = std::unique_ptr<XkbDescRec, KeyboardDescriptionFree>;

struct DeviceInfoFree {
    void operator()(XIDeviceInfo* info) const { XIFreeDeviceInfo(info); }
};

// The XTEST keyboard attached to the master keyboard paired with this
// client's pointer: the device XTEST posts this client's keys through.
std::optional<int> xtestKeyboard(Display* display) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        return std::nullopt;
    }
    int pointer = 0;
    if (!XIGetClientPointer(display, None, &pointer)) return std::nullopt;
    int count = 0;
    const std::unique_ptr<XIDeviceInfo, DeviceInfoFree> devices(XIQueryDevice(display, XIAllDevices, &count));
    // A master's attachment is the master it is paired with, a slave's is the master it feeds.
    // Hence two passes: the slave can only be matched once the paired keyboard is known.
    int masterKeyboard = -1;
    for (int i = 0; i < count; ++i) {
        if (devices.get()[i].deviceid == pointer) masterKeyboard = devices.get()[i].attachment;
    }
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices.get()[i];
        if (device.use == XISlaveKeyboard && device.attachment == masterKeyboard &&
            std::strstr(device.name, "XTEST keyboard") != nullptr) {
            return device.deviceid;
        }
    }
    return std::nullopt;
}

KeyboardDescription controlsOf(Display* display, int device) {
    KeyboardDescription description(XkbAllocKeyboard());
    if (!description) return nullptr;
    // Selects the device for the request below, and again when set() writes the same description
    // back.
    description->device_spec = static_cast<unsigned int>(device);
    if (XkbGetControls(display, XkbAllControlsMask, description.get()) != Success) return nullptr;
    return description;
}

// One bit per key code, lowest bit first: key code 38 is bit 6 of byte 4.
bool bitOf(const unsigned char* bits, std::uint8_t keycode) {
    return ((bits[keycode / 8] >> (keycode % 8)) & 1) != 0;
}

}  // namespace

XTestKeyRepeat::XTestKeyRepeat(Display* display) : display_(display), device_(xtestKeyboard(display)) {}

bool XTestKeyRepeat::repeats(std::uint8_t keycode) const {
    if (!device_) return false;
    const KeyboardDescription controls = controlsOf(display_, *device_);
    // The device-wide switch and the key's own bit must both be on; set() changes only the latter.
    return controls && (controls->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0 &&
           bitOf(controls->ctrls->per_key_repeat, keycode);
}

void XTestKeyRepeat::set(std::uint8_t keycode, bool on) {
    if (!device_) return;
    // The whole bitmap is written back, so it starts from the server's current one to keep the
    // other keys' bits.
    const KeyboardDescription controls = controlsOf(display_, *device_);
    if (!controls) return;
    const auto bit = static_cast<unsigned char>(1u << (keycode % 8));
    unsigned char& bits = controls->ctrls->per_key_repeat[keycode / 8];
    bits = on ? static_cast<unsigned char>(bits | bit) : static_cast<unsigned char>(bits & ~bit);
    XkbSetControls(display_, XkbPerKeyRepeatMask, controls.get());
}

}  // namespace ov::kit

#include "kit/input/x_key_map.hpp"

#include <gtest/gtest.h>

#include <memory>

// Xlib after the test framework: its macros (None, Bool) would break it.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include "kit/input/key_map.hpp"
#include "kit/input/linux_key_table.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class XKeyMapOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        server_ = testing::XvfbServer::start(error);
        ASSERT_TRUE(server_) << error;
    }
    static void TearDownTestSuite() { server_.reset(); }

    static std::unique_ptr<testing::XvfbServer> server_;
};

std::unique_ptr<testing::XvfbServer> XKeyMapOnXvfb::server_;

TEST_F(XKeyMapOnXvfb, EveryUsageRoundTripsThroughTheServersKeyCodes) {
    ASSERT_TRUE(server_);
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(server_->display().c_str()));
    ASSERT_TRUE(display) << server_->display();
    const XKeyMap map = XKeyMap::fromServer(display.get());
    EXPECT_TRUE(map.fromKeyNames());

    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display.get(), &minKeycode, &maxKeycode);
    for (const LinuxKey& key : kLinuxKeys) {
        const auto keycode = map.keycode(key.hid);
        ASSERT_TRUE(keycode) << "no key code for usage 0x" << std::hex << key.hid << " (" << key.xkbName
                             << ")";
        EXPECT_GE(*keycode, minKeycode);
        EXPECT_LE(*keycode, maxKeycode);
        EXPECT_EQ(map.hid(*keycode), key.hid) << key.xkbName;
        // Xvfb numbers its keys as evdev does, so names and kernel codes agree.
        EXPECT_EQ(*keycode, key.evdev + 8) << key.xkbName;
    }
}

TEST_F(XKeyMapOnXvfb, KeysOutsideTheMapHaveNoUsage) {
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(server_->display().c_str()));
    ASSERT_TRUE(display);
    const XKeyMap map = XKeyMap::fromServer(display.get());
    EXPECT_FALSE(map.keycode(0x32));  // Non-US hash
    EXPECT_FALSE(map.keycode(0x46));  // Print Screen
    EXPECT_FALSE(map.hid(107));       // the server's Print Screen key
    EXPECT_FALSE(map.hid(0));
    EXPECT_FALSE(map.hid(300));
}

// What xdotool and some keyboards send for AltGr: the server's level-3 shift
// key reads as Right Alt, while Right Alt's usage still injects Right Alt.
TEST_F(XKeyMapOnXvfb, TheLevel3ShiftKeyReadsAsRightAlt) {
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(server_->display().c_str()));
    ASSERT_TRUE(display);
    const XKeyMap map = XKeyMap::fromServer(display.get());
    const KeyCode level3Shift = XKeysymToKeycode(display.get(), XK_ISO_Level3_Shift);
    ASSERT_NE(level3Shift, 0);
    ASSERT_NE(level3Shift, KEY_RIGHTALT + 8);
    EXPECT_EQ(map.hid(level3Shift), 0xE6);
    EXPECT_EQ(map.keycode(0xE6), KEY_RIGHTALT + 8);
    EXPECT_EQ(map.hid(KEY_RIGHTALT + 8), 0xE6);
}

TEST(XKeyMap, WithoutKeyNamesUsesEvdevNumbering) {
    const XKeyMap map = XKeyMap::fromEvdevNumbering();
    EXPECT_FALSE(map.fromKeyNames());
    for (const LinuxKey& key : kLinuxKeys) {
        EXPECT_EQ(map.keycode(key.hid), key.evdev + 8);
        EXPECT_EQ(map.hid(key.evdev + 8), key.hid);
    }
    EXPECT_EQ(map.keycode(0x04), 38);  // A
    EXPECT_EQ(map.hid(92), 0xE6);      // the level-3 shift key (AltGr) reads as Right Alt
    EXPECT_EQ(map.keycode(0xE6), 108);
}

}  // namespace
}  // namespace ov::kit

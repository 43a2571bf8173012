/*
 * Checks the lookup tables between Mac key codes, HID usages and Linux key codes, and how
 * RemoteInput values compare. The tests are plain lookups that share no state and can run in any
 * order. The count of 119 ties the tables together: a key added to one has to be added to the
 * other, and the count here changed with it.
 */
#include "kit/input/key_map.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kit/input/linux_key_table.hpp"
#include "kit/input/remote_input.hpp"

namespace ov::kit {
namespace {

TEST(KeyMap, EveryPairRoundTripsBothWays) {
    // Two pairs sharing a code would collapse into one entry and make one of these sizes smaller
    // than 119.
    EXPECT_EQ(KeyMap::macToHID().size(), 119u);
    EXPECT_EQ(KeyMap::hidToMac().size(), 119u);
    for (const KeyMap::Pair& pair : KeyMap::pairs) {
        EXPECT_EQ(KeyMap::hid(pair.mac), pair.hid) << std::hex << pair.mac;
        EXPECT_EQ(KeyMap::mac(pair.hid), pair.mac) << std::hex << pair.hid;
        EXPECT_EQ(KeyMap::mac(*KeyMap::hid(pair.mac)), pair.mac);
        EXPECT_EQ(KeyMap::hid(*KeyMap::mac(pair.hid)), pair.hid);
    }
}

TEST(KeyMap, KnownKeysAndKeysOutsideTheTable) {
    EXPECT_EQ(KeyMap::hid(0x00), 0x04);  // A
    // Zero is a real Mac key code, so a missing key has to be an empty optional and must not be
    // tested by comparing with zero.
    EXPECT_EQ(KeyMap::mac(0x04), 0x00);
    EXPECT_EQ(KeyMap::hid(0x0A), 0x64);  // ISO section key: Non-US backslash
    EXPECT_EQ(KeyMap::hid(0x36), 0xE7);  // right Command: Right GUI
    EXPECT_EQ(KeyMap::hid(0x72), 0x49);  // Help: Insert
    EXPECT_FALSE(KeyMap::hid(0x3F));     // fn
    EXPECT_FALSE(KeyMap::mac(0x32));     // Non-US hash
    for (const std::uint16_t outside : {0x46, 0x47, 0x48, 0x70, 0x73, 0x66}) {  // Print Screen .. F24, Power
        EXPECT_FALSE(KeyMap::mac(outside)) << std::hex << outside;
    }
}

TEST(KeyMap, ModifiersAreTheEightUsagesFromE0) {
    // Going past 0xFF catches a check that looks at the low byte alone: 0x1E0 would then pass for
    // 0xE0.
    for (std::uint16_t hid = 0; hid < 0x200; ++hid) {
        EXPECT_EQ(KeyMap::isModifier(hid), hid >= 0xE0 && hid <= 0xE7) << std::hex << hid;
    }
    EXPECT_FALSE(KeyMap::isModifier(0x39));  // Caps Lock
}

// Every usage is in the key map and 119 of them are distinct; as the map has 119 entries too, none
// can be missing.
TEST(LinuxKeys, CoverExactlyTheKeyMapWithDistinctCodes) {
    std::set<std::uint16_t> usages;
    std::set<std::uint16_t> codes;
    std::set<std::string> names;
    for (const LinuxKey& key : kLinuxKeys) {
        EXPECT_TRUE(KeyMap::mac(key.hid)) << std::hex << key.hid;
        usages.insert(key.hid);
        codes.insert(key.evdev);
        names.insert(key.xkbName);
        EXPECT_EQ(evdevCode(key.hid), key.evdev);
        EXPECT_EQ(hidUsage(key.evdev), key.hid);
    }
    EXPECT_EQ(usages.size(), 119u);
    EXPECT_EQ(codes.size(), 119u);
    EXPECT_EQ(names.size(), 119u);
    EXPECT_EQ(evdevCode(0x04), 30);   // KEY_A
    EXPECT_EQ(evdevCode(0xE3), 125);  // KEY_LEFTMETA
    EXPECT_FALSE(evdevCode(0x32));
    EXPECT_FALSE(hidUsage(99));  // KEY_SYSRQ (Print Screen): outside the map
}

TEST(RemoteInput, EqualityComparesCaseAndValues) {
    using B = RemoteInput::Button;
    // Values compare as numbers, so the two zeros are equal although their bits differ.
    EXPECT_EQ(RemoteInput::move(0.0, 0.5), RemoteInput::move(-0.0, 0.5));
    EXPECT_NE(RemoteInput::move(0.1, 0.5), RemoteInput::move(0.1, 0.6));
    // The numbers agree here, so only the kind of action can tell the records apart.
    EXPECT_NE(RemoteInput::move(0, 0), RemoteInput::scroll(0, 0));
    EXPECT_NE(RemoteInput::move(0, 0), RemoteInput::button(B::left, false, 0, 0, 0));
    EXPECT_EQ(RemoteInput::button(B::middle, true, 0.2, 0.3, 300),
              RemoteInput::button(B::middle, true, 0.2, 0.3, 300));
    EXPECT_NE(RemoteInput::button(B::middle, true, 0.2, 0.3, 2),
              RemoteInput::button(B::right, true, 0.2, 0.3, 2));
    EXPECT_NE(RemoteInput::key(0x04, true), RemoteInput::key(0x04, false));
    EXPECT_EQ(std::hash<B>()(B::left), std::hash<B>()(B::left));
}

}  // namespace
}  // namespace ov::kit

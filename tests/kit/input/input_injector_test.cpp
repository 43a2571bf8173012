/*
 * Feeds records to an InputInjector connected to a live X server and checks the outcome over a
 * second connection. Probe asks the server for its state (pointer, held keys, Caps Lock, key
 * repeat), while EventWindow covers the screen and collects the pointer events that arrive. Most
 * tests talk to the same server, so its pointer, keyboard and monitor list carry over from one to
 * the next: a test that declares monitors or locks Caps Lock undoes it at its end. The last test
 * ends its server and therefore starts one of its own.
 */
#include "kit/input/input_injector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Xlib after the test framework: its macros (None, Bool) would break it.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include "kit/input/linux_key_table.hpp"
#include "tests/kit/input/xvfb_test_main.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

using Button = RemoteInput::Button;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Lets a unique_ptr own the connection; it skips the deleter for a null pointer, so a failed
// XOpenDisplay is never passed to XCloseDisplay.
struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// A second connection to the test server, to look at what the injector did.
class Probe {
public:
    // XOpenDisplay gives null when no server answers. The fixture's SetUp checks for that before a
    // test body uses the connection.
    Probe() : display_(XOpenDisplay(testing::xDisplayName().c_str())) {}
    Display* get() const { return display_.get(); }

    struct Pointer {
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
    };
    // Asks the server for the pointer in root coordinates, that is, pixels of the whole screen.
    // The mask holds the pressed buttons and the modifiers together, so callers pick out the bits
    // they need.
    Pointer pointer() const {
        Window root = 0;
        Window child = 0;
        int winX = 0;
        int winY = 0;
        Pointer p;
        XQueryPointer(get(), DefaultRootWindow(get()), &root, &child, &p.x, &p.y, &winX, &winY, &p.mask);
        return p;
    }
    // Key codes the server holds down.
    std::vector<int> heldKeys() const {
        // The server fills 256 bits, one per key code, lowest bit first: code 38 is bit 6 of byte
        // 4, since 38 / 8 = 4 and 38 % 8 = 6.
        char keys[32] = {};
        XQueryKeymap(get(), keys);
        std::vector<int> held;
        for (int code = 0; code < 256; ++code) {
            if ((keys[code / 8] >> (code % 8)) & 1) held.push_back(code);
        }
        return held;
    }
    // Reads the locked modifiers apart from the held ones, so a Caps Lock key that is merely down
    // does not count as locked.
    bool capsLocked() const {
        XkbStateRec state{};
        XkbGetState(get(), XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }
    // Whether each keyboard device (the server's own and the one XTEST posts
    // through) repeats the key by itself, by the device's name.
    std::map<std::string, bool> keyboardsRepeating(int keycode) const {
        // XInput 2 expects a client to announce its version before its other requests. The call
        // overwrites both numbers with what the server supports.
        int major = 2;
        int minor = 0;
        EXPECT_EQ(XIQueryVersion(get(), &major, &minor), Success);
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(get(), XIAllDevices, &count);
        std::map<std::string, bool> repeating;
        for (int i = 0; i < count; ++i) {
            // Master keyboards only combine the slaves attached to them, so they are left out.
            if (devices[i].use != XISlaveKeyboard) continue;
            XkbDescPtr controls = XkbAllocKeyboard();
            // Selects the device that XkbGetControls asks about, so that each keyboard answers for
            // itself and not for the core keyboard.
            controls->device_spec = static_cast<unsigned int>(devices[i].deviceid);
            EXPECT_EQ(XkbGetControls(get(), XkbAllControlsMask, controls), Success);
            // A key repeats only if repeat is on for the device as a whole and the key's own bit
            // is set; the bits are packed as in heldKeys().
            repeating[devices[i].name] =
                (controls->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0 &&
                ((controls->ctrls->per_key_repeat[keycode / 8] >> (keycode % 8)) & 1);
            // True frees the whole description with the controls fetched into it, whatever the
            // mask says.
            XkbFreeKeyboard(controls, 0, True);
        }
        XIFreeDeviceInfo(devices);
        return repeating;
    }

private:
    std::unique_ptr<Display, DisplayClose> display_;
};

// A window over the whole screen that records the pointer events it gets.
class EventWindow {
public:
    // The window bypasses any window manager, so it really covers the screen from the origin. The
    // constructor returns only once the window is mapped, because pointer events sent before that
    // would not reach it.
    explicit EventWindow(Display* display) : display_(display) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
        const int screen = DefaultScreen(display);
        window_ = XCreateWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, screen),
                                DisplayHeight(display, screen), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display, window_);
        XEvent event;
        XWindowEvent(display, window_, StructureNotifyMask, &event);  // until it is mapped
        while (event.type != MapNotify) XWindowEvent(display, window_, StructureNotifyMask, &event);
    }
    // The connection is borrowed and must outlive this object. The sync makes sure the window is
    // gone from the server before the next one is created.
    ~EventWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }

    struct Event {
        int type;
        unsigned int button;  // buttons: the button; motion: the state
        bool operator==(const Event&) const = default;
    };
    // The events that arrived since the last call. The injector waits until the
    // server has taken its events, so a round trip here collects all of them.
    std::vector<Event> take() {
        XSync(display_, False);
        std::vector<Event> events;
        XEvent event;
        // This check never blocks: it takes matching events from the queue and ends the loop when
        // none is left. Events of other kinds stay queued.
        while (XCheckWindowEvent(display_, window_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 &event)) {
            if (event.type == MotionNotify) {
                // Keeps only the three button bits of the state, so that a modifier or a locked
                // Caps Lock does not make an expected motion event compare unequal.
                events.push_back(
                    {MotionNotify, event.xmotion.state & (Button1Mask | Button2Mask | Button3Mask)});
            } else {
                events.push_back({event.type, event.xbutton.button});
            }
        }
        return events;
    }
    // X reports a wheel step as a press and a release of buttons 4 to 7, so counting presses alone
    // gives one entry per step. It goes through take(), so motion and releases are used up as
    // well.
    std::vector<unsigned int> takeWheelSteps() {
        std::vector<unsigned int> steps;
        for (const Event& e : take()) {
            if (e.type == ButtonPress) steps.push_back(e.button);
        }
        return steps;
    }

private:
    Display* display_;
    Window window_;
};

// Declares a monitor over `area` of the screen; with the screen's output,
// whose own monitor it then takes the place of, as the primary one.
void setMonitor(Display* display, const char* name, const XRectangle& area, bool withOutput) {
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    // The count given here sets how much room the outputs get, so outputs[0] may be written only
    // in the case that asked for one. The same block holds both, and XRRFreeMonitors releases it.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, withOutput ? 1 : 0);
    monitor->name = XInternAtom(display, name, False);
    monitor->primary = withOutput;
    monitor->x = area.x;
    monitor->y = area.y;
    monitor->width = area.width;
    monitor->height = area.height;
    // The size in millimetres, at four pixels each: 640 pixels become 160 mm.
    monitor->mwidth = area.width / 4;
    monitor->mheight = area.height / 4;
    if (withOutput) monitor->outputs[0] = resources->outputs[0];
    XRRSetMonitor(display, DefaultRootWindow(display), monitor);
    XRRFreeMonitors(monitor);
    XRRFreeScreenResources(resources);
    // Makes the server process the change before the injector, on its own connection, reads the
    // monitor list.
    XSync(display, False);
}

void deleteMonitor(Display* display, const char* name) {
    XRRDeleteMonitor(display, DefaultRootWindow(display), XInternAtom(display, name, False));
    XSync(display, False);
}

// Every test gets a fresh Probe. A fatal failure in SetUp keeps the test body from running, so the
// bodies need not check the connection again.
class InputInjectorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(probe_.get()); }
    Probe probe_;
};

TEST_F(InputInjectorTest, ConnectsToTheServerAndIsAlwaysTrusted) {
    InputInjector injector(0, testing::xDisplayName());
    EXPECT_TRUE(injector.isConnected());
    EXPECT_TRUE(InputInjector::isTrusted());
    EXPECT_TRUE(InputInjector::requestTrust());
    // An injector without a connection must still accept every call, as its owner may go on
    // passing records to it.
    InputInjector nowhere(0, ":9999");
    EXPECT_FALSE(nowhere.isConnected());
    nowhere.handle(RemoteInput::move(0.5, 0.5));  // dropped, no crash
    nowhere.releaseAll();
}

// A fraction is clamped to 0..1, multiplied by the size less one, and rounded. For x = 0.5 that is
// 0.5 × 1279 = 639.5, so pixel 640; for y = 0.75 it is 0.75 × 719 = 539.25, so 539. Using the full
// size would put 1 at pixel 1280, just off the screen.
TEST_F(InputInjectorTest, MovesLandOnTheExpectedPixels) {
    InputInjector injector(0, testing::xDisplayName());  // the whole 1280 × 720 screen
    struct Case {
        double x, y;
        int px, py;
    };
    const Case cases[] = {
        {0, 0, 0, 0},           {1, 1, 1279, 719}, {-0.5, 2, 0, 719}, {0.5, 0.5, 640, 360},  // 639.5, 359.5
        {0.25, 0.75, 320, 539},                                                              // 319.75, 539.25
    };
    for (const Case& c : cases) {
        injector.handle(RemoteInput::move(c.x, c.y));
        const auto p = probe_.pointer();
        EXPECT_EQ(p.x, c.px) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.py) << c.x << ", " << c.y;
    }
    // point() gives the position before rounding, hence the halves.
    EXPECT_EQ(injector.point(0.5, 0.5), (InputInjector::Point{639.5, 359.5}));
}

TEST_F(InputInjectorTest, RecordsWithNumbersThatAreNotFiniteAreDropped) {
    InputInjector injector(0, testing::xDisplayName());
    EventWindow window(probe_.get());
    // Puts the pointer on a known pixel, 0.1 × 1279 = 127.9 and 0.1 × 719 = 71.9, so (128, 72).
    // The check at the end can then tell that nothing moved it. The take() that follows discards
    // this move's own event.
    injector.handle(RemoteInput::move(0.1, 0.1));
    window.take();
    // Each record has a single bad number, so every field is tested alone. A button record is
    // dropped whole: its press must not happen at the old position either.
    const RemoteInput dropped[] = {
        RemoteInput::move(kNaN, 0.5),
        RemoteInput::move(0.5, kInfinity),
        RemoteInput::button(Button::left, true, kNaN, 0.2, 1),
        RemoteInput::button(Button::left, true, 0.2, -kInfinity, 1),
        RemoteInput::scroll(kNaN, 24),
        RemoteInput::scroll(0, kInfinity),
    };
    for (const RemoteInput& input : dropped) injector.handle(input);
    EXPECT_TRUE(window.take().empty());
    const auto p = probe_.pointer();
    EXPECT_EQ(p.x, 128);
    EXPECT_EQ(p.y, 72);
    EXPECT_EQ(p.mask & Button1Mask, 0u);
}

TEST_F(InputInjectorTest, PositionsReferToTheChosenMonitor) {
    Display* display = probe_.get();
    setMonitor(display, "OV-RIGHT", {640, 100, 640, 600}, false);

    // The display ID is the atom of the monitor's name. The far corner is the monitor's origin
    // plus its size less one: 640 + 639 = 1279 and 100 + 599 = 699.
    InputInjector injector(static_cast<std::uint32_t>(XInternAtom(display, "OV-RIGHT", False)),
                           testing::xDisplayName());
    injector.handle(RemoteInput::move(0, 0));
    EXPECT_EQ(probe_.pointer().x, 640);
    EXPECT_EQ(probe_.pointer().y, 100);
    injector.handle(RemoteInput::move(1, 1));
    EXPECT_EQ(probe_.pointer().x, 1279);
    EXPECT_EQ(probe_.pointer().y, 699);

    // A display no monitor has is the first listed, as for capture: the
    // declared monitor, which the server lists before the output's own.
    for (const Atom none : {XInternAtom(display, "OV-NO-SUCH", False), Atom{0}}) {
        // The same injector is switched over, and the next record already uses the new ID. One ID
        // is a real atom that names no monitor, the other is zero.
        injector.setDisplayID(static_cast<std::uint32_t>(none));
        injector.handle(RemoteInput::move(0, 0));
        EXPECT_EQ(probe_.pointer().x, 640) << none;
        EXPECT_EQ(probe_.pointer().y, 100) << none;
        injector.handle(RemoteInput::move(1, 1));
        EXPECT_EQ(probe_.pointer().x, 1279) << none;
        EXPECT_EQ(probe_.pointer().y, 699) << none;
    }

    // If this monitor stayed, ID 0 would mean the right part of the screen in later tests, which
    // expect the whole of it.
    deleteMonitor(display, "OV-RIGHT");
}

// The screen split into two monitors side by side. When the one input
// refers to goes, capture takes the first listed, the other: positions in its
// picture land on it, not on the whole screen, where they would reach twice
// as far to the right.
TEST_F(InputInjectorTest, PositionsOnAMonitorThatWentLandOnTheOneCaptureTakesInstead) {
    Display* display = probe_.get();
    setMonitor(display, "OV-LEFT", {0, 0, 640, 720}, true);
    setMonitor(display, "OV-RIGHT", {640, 0, 640, 720}, false);
    InputInjector injector(static_cast<std::uint32_t>(XInternAtom(display, "OV-RIGHT", False)),
                           testing::xDisplayName());
    // 640 + 0.25 × 639 = 799.75, so pixel 800.
    injector.handle(RemoteInput::move(0.25, 0.5));
    EXPECT_EQ(probe_.pointer().x, 800);
    EXPECT_EQ(probe_.pointer().y, 360);

    // The injector is not told of the change; it has to notice by the next record. The same
    // fraction now gives 0 + 159.75, so pixel 160, where the whole screen would give 0.25 × 1279 =
    // 319.75, so 320.
    deleteMonitor(display, "OV-RIGHT");
    injector.handle(RemoteInput::move(0.25, 0.5));
    EXPECT_EQ(probe_.pointer().x, 160);
    EXPECT_EQ(probe_.pointer().y, 360);

    deleteMonitor(display, "OV-LEFT");
}

TEST_F(InputInjectorTest, ButtonsReachAWindowAsPressesAndReleases) {
    InputInjector injector(0, testing::xDisplayName());
    EventWindow window(probe_.get());
    // X numbers the middle button 2 and the right one 3, so this order arrives as 1, 3, 2. The
    // click counts passed here leave no trace in the events.
    for (const Button b : {Button::left, Button::right, Button::middle}) {
        injector.handle(RemoteInput::button(b, true, 0.5, 0.5, 1));
        injector.handle(RemoteInput::button(b, false, 0.5, 0.5, 2));
    }
    std::vector<EventWindow::Event> buttons;
    for (const auto& e : window.take()) {
        // A press first brings the pointer to its position, which can add motion events that do
        // not matter here.
        if (e.type != MotionNotify) buttons.push_back(e);
    }
    using E = EventWindow::Event;
    const std::vector<E> expected{
        {ButtonPress, 1},   {ButtonRelease, 1}, {ButtonPress, 3},
        {ButtonRelease, 3}, {ButtonPress, 2},   {ButtonRelease, 2},
    };
    EXPECT_EQ(buttons, expected);
}

TEST_F(InputInjectorTest, MovesWithAButtonHeldAreDrags) {
    struct Case {
        Button button;
        unsigned int mask;
    };
    const Case cases[] = {
        {Button::left, Button1Mask}, {Button::right, Button3Mask}, {Button::middle, Button2Mask}};
    InputInjector injector(0, testing::xDisplayName());
    EventWindow window(probe_.get());
    for (const Case& c : cases) {
        injector.handle(RemoteInput::button(c.button, true, 0.5, 0.5, 1));
        // Discards the press and the motion that led to it, so that the next take() holds the drag
        // alone.
        window.take();
        // The target differs from the press position, since the server reports no motion for a
        // pointer that stays put. The comparison also demands exactly one event for one move.
        injector.handle(RemoteInput::move(0.6, 0.5));
        EXPECT_EQ(window.take(), (std::vector<EventWindow::Event>{{MotionNotify, c.mask}}));
        injector.handle(RemoteInput::button(c.button, false, 0.6, 0.5, 1));
        window.take();
    }
    injector.handle(RemoteInput::move(0.7, 0.5));
    EXPECT_EQ(window.take(), (std::vector<EventWindow::Event>{{MotionNotify, 0}}));
}

// One step is 12 pixels, and what is left over waits for later records. Up is button 4, down 5,
// positive dx 6 and negative dx 7. In the rounding case 5.5 counts as 6 and completes a step with
// the following 6, where the plain sum of 11.5 would fall short. With both axes in one record the
// vertical steps come first.
TEST_F(InputInjectorTest, ScrollsBecomeWheelStepsWithTheRestCarried) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> scrolls;  // (dx, dy) in pixels
        std::vector<unsigned int> steps;                 // X wheel buttons
    };
    const Case cases[] = {
        {"three lines up", {{0, 36}}, {4, 4, 4}},
        {"one line down in two halves", {{0, -6}, {0, -6}}, {5}},
        {"rounding half away from zero", {{0, 5.5}, {0, 6}}, {4}},
        {"less than a step", {{0, 11}}, {}},
        {"a reversal drops the rest", {{0, 11}, {0, -11}, {0, 1}}, {}},
        {"horizontal", {{24, 0}, {-12, 0}}, {6, 6, 7}},
        {"precise trackpad deltas add up", {{0, 3.5}, {0, 3.5}, {0, 3.5}, {0, 3.5}}, {4}},
        {"both axes", {{-12, -12}}, {5, 7}},
    };
    EventWindow window(probe_.get());
    for (const Case& c : cases) {
        // A new injector for each case starts with no carried rest; otherwise the 11 pixels of one
        // case would leak into the next.
        InputInjector injector(0, testing::xDisplayName());
        window.take();
        for (const auto& [dx, dy] : c.scrolls) injector.handle(RemoteInput::scroll(dx, dy));
        EXPECT_EQ(window.takeWheelSteps(), c.steps) << c.name;
    }
}

TEST_F(InputInjectorTest, HugeScrollsAreBoundedToASaneNumberOfSteps) {
    InputInjector injector(0, testing::xDisplayName());
    EventWindow window(probe_.get());
    // This number is finite, so it passes the check for bad numbers, yet its count of steps fits
    // no integer type. One record yields at most 100 steps.
    injector.handle(RemoteInput::scroll(0, 3.0e38));
    EXPECT_EQ(window.takeWheelSteps(), std::vector<unsigned int>(100, 4));
    injector.handle(RemoteInput::scroll(-3.0e38, 0));
    EXPECT_EQ(window.takeWheelSteps(), std::vector<unsigned int>(100, 7));
}

TEST_F(InputInjectorTest, ReleaseAllLeavesNothingHeldAndKeepsTheLockState) {
    const XKeyMap keys = XKeyMap::fromServer(probe_.get());
    // Pressing Caps Lock toggles the lock, so the test makes sense only when it starts unlocked.
    ASSERT_FALSE(probe_.capsLocked());
    {
        InputInjector injector(0, testing::xDisplayName());
        EventWindow window(probe_.get());
        injector.handle(RemoteInput::key(0x04, true));  // A
        injector.handle(RemoteInput::key(0xE1, true));  // Left Shift
        injector.handle(RemoteInput::key(0x39, true));  // Caps Lock, which locks
        injector.handle(RemoteInput::button(Button::left, true, 0.3, 0.3, 1));
        injector.handle(RemoteInput::button(Button::middle, true, 0.3, 0.3, 1));
        injector.handle(RemoteInput::move(0.4, 0.4));
        // Caps Lock counts as held too: its key is still down, apart from the lock it has set.
        EXPECT_EQ(probe_.heldKeys().size(), 3u);
        EXPECT_NE(probe_.pointer().mask & Button1Mask, 0u);
        // While the injector holds it, the server repeats it for no one: not
        // for posted keys, and the local keyboard keeps its own repeat.
        const std::map<std::string, bool> whileHeld{{"Virtual core XTEST keyboard", false},
                                                    {"Xvfb keyboard", true}};
        EXPECT_EQ(probe_.keyboardsRepeating(*keys.keycode(0x04)), whileHeld);
        // Throws away the presses and motion so far, leaving only what releaseAll() causes.
        window.take();

        injector.releaseAll();
        EXPECT_TRUE(probe_.heldKeys().empty());
        const auto p = probe_.pointer();
        EXPECT_EQ(p.mask & (Button1Mask | Button2Mask | Button3Mask), 0u);
        // 0.4 × 1279 = 511.6 and 0.4 × 719 = 287.6, the place of the last move and not of the
        // presses at 0.3.
        EXPECT_EQ(p.x, 512);  // the ups land at the last point
        EXPECT_EQ(p.y, 288);
        EXPECT_TRUE(probe_.capsLocked());
        const std::map<std::string, bool> restored{{"Virtual core XTEST keyboard", true},
                                                   {"Xvfb keyboard", true}};
        EXPECT_EQ(probe_.keyboardsRepeating(*keys.keycode(0x04)), restored);
        std::vector<unsigned int> released;
        for (const auto& e : window.take()) {
            if (e.type == ButtonRelease) released.push_back(e.button);
        }
        // The order in which buttons are let go is not part of the contract, so it is evened out
        // before comparing.
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released, (std::vector<unsigned int>{1, 2}));

        injector.releaseAll();  // nothing held: nothing happens
        EXPECT_TRUE(window.take().empty());
        EXPECT_TRUE(probe_.capsLocked());

        // The server outlives this test, so the lock is taken off again. X clears an existing lock
        // when the key is released, so the release is needed as well as the press.
        injector.handle(RemoteInput::key(0x39, true));  // Caps Lock off again
        injector.handle(RemoteInput::key(0x39, false));
    }
    EXPECT_FALSE(probe_.capsLocked());
}

TEST_F(InputInjectorTest, KeysOutsideTheMapAreIgnored) {
    InputInjector injector(0, testing::xDisplayName());
    injector.handle(RemoteInput::key(0x32, true));  // Non-US hash
    injector.handle(RemoteInput::key(0x46, true));  // Print Screen
    injector.handle(RemoteInput::key(0xFFFF, true));
    // Looks at the whole keyboard, so a usage mistakenly mapped to some other key would show up
    // too.
    EXPECT_TRUE(probe_.heldKeys().empty());
}

// Xlib by default ends the process when its connection breaks, so merely reaching the end of this
// test shows that the injector prevents it.
TEST(InputInjectorWithoutItsServer, ALostServerLeavesTheProcessRunningAndDropsLaterRecords) {
    std::string error;
    auto server = testing::XvfbServer::start(error);
    ASSERT_TRUE(server) << error;
    InputInjector injector(0, server->display());
    // Leaves a key held when the server goes, so that releaseAll() and the destructor have
    // something they can no longer release.
    injector.handle(RemoteInput::key(0x04, true));
    ASSERT_TRUE(injector.isConnected());
    server.reset();  // the X server ends

    // The loss comes to light when the next record is handled; from then on the injector reports
    // itself as disconnected.
    injector.handle(RemoteInput::move(0.5, 0.5));
    EXPECT_FALSE(injector.isConnected());
    injector.handle(RemoteInput::key(0x04, false));
    injector.releaseAll();
}

}  // namespace
}  // namespace ov::kit

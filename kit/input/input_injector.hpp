#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "kit/input/remote_input.hpp"
#include "kit/input/wheel_steps.hpp"
#include "kit/input/x_key_map.hpp"

namespace ov::kit {

class XConnection;
class XTestKeyRepeat;

// The host's end of remote control: turns each RemoteInput record into input
// events of the X server through the XTEST extension, on a connection of its
// own. It keeps what makes the event stream coherent on the host: which
// buttons and keys it holds down, where it last put the pointer, and what is
// left of partial wheel steps.
//
// Key repeat comes only from the viewer, which sends its repeated key-downs:
// while the injector holds a key, the server's own auto-repeat of that key
// is off for the keys XTEST posts (the local keyboards keep theirs), and it
// is restored when the key goes up. A repeated down reaches the server as a
// release and a press together, as X repeats for plain clients.
//
// Not safe for concurrent use: handle(), releaseAll() and setDisplayID() come
// from one serial queue (the host's injection queue), in the order the records arrived.
class InputInjector {
public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    // Connects to the X server `xDisplay` (":N"; empty: $DISPLAY). Posts
    // nothing. Without a server, or without XTEST on it, every record is
    // dropped (isConnected() is false).
    explicit InputInjector(std::uint32_t displayID, const std::string& xDisplay = {});
    // Posts nothing: keys and buttons still held stay held (the owner calls
    // releaseAll() when control ends), but the server's auto-repeat is restored.
    ~InputInjector();

    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    // The display positions refer to (see xDisplayBounds); a new value takes
    // effect at the next positioned record.
    std::uint32_t displayID() const { return displayID_; }
    void setDisplayID(std::uint32_t id) { displayID_ = id; }

    // Posts the events of one record and waits until the server has taken them.
    // Records carrying a number that is not finite are dropped, as are keys
    // outside the key map; positions are clamped to the display.
    void handle(const RemoteInput& input);

    // Posts the release of every key and button still held and forgets them.
    // Lock states (Caps Lock, Num Lock) stay as they are.
    void releaseAll();

    // The point of the X screen that normalised (x, y) names on the current
    // display: 0 is its first column or row, 1 its last, never one past the edge.
    Point point(double x, double y) const;

    bool isConnected() const;

    // X11 has no permission for posting input: the answer is always yes.
    static bool isTrusted() { return true; }
    static bool requestTrust() { return true; }

private:
    void move(const RemoteInput::Move& move);
    void button(const RemoteInput::ButtonChange& change);
    void scroll(const RemoteInput::Scroll& scroll);
    void key(const RemoteInput::Key& key);
    void movePointer(Point to);
    void releaseKey(std::uint8_t keycode);
    void sync();

    std::unique_ptr<XConnection> x_;
    std::unique_ptr<XTestKeyRepeat> repeat_;  // present while connected
    XKeyMap keys_ = XKeyMap::fromEvdevNumbering();
    std::uint32_t displayID_;
    std::unordered_set<RemoteInput::Button> pressedButtons_;
    std::unordered_set<std::uint16_t> pressedKeys_;
    std::set<std::uint8_t> repeatSuppressed_;  // key codes whose auto-repeat this injector turned off
    Point lastPoint_;
    WheelSteps verticalSteps_;
    WheelSteps horizontalSteps_;
};

}  // namespace ov::kit

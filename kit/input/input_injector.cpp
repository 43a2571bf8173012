#include "kit/input/input_injector.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "kit/input/x_display_bounds.hpp"
#include "kit/input/xtest_key_repeat.hpp"
#include "kit/x11/x_connection.hpp"

namespace ov::kit {

namespace {

// X's pointer buttons: 1 left, 2 middle, 3 right; 4 to 7 are wheel steps
// up, down, left and right.
unsigned int xButton(RemoteInput::Button button) {
    switch (button) {
        case RemoteInput::Button::left:
            return 1;
        case RemoteInput::Button::middle:
            return 2;
        case RemoteInput::Button::right:
            return 3;
    }
    return 1;
}
constexpr unsigned int kWheelUp = 4;
constexpr unsigned int kWheelDown = 5;
constexpr unsigned int kWheelLeft = 6;
constexpr unsigned int kWheelRight = 7;

bool finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// Rounded to the nearest whole pixel, halves away from zero, within the sane range.
std::int32_t scrollPixels(double delta) {
    return static_cast<std::int32_t>(std::lround(saneScrollPixels(delta)));
}

void clickWheel(Display* display, unsigned int button, std::int32_t steps) {
    for (std::int32_t i = 0; i < steps; ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
    }
}

}  // namespace

InputInjector::InputInjector(std::uint32_t displayID, const std::string& xDisplay)
    : x_(XConnection::open(xDisplay)), displayID_(displayID) {
    if (!x_) return;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(x_->display(), &event, &error, &major, &minor)) {
        x_.reset();
        return;
    }
    keys_ = XKeyMap::fromServer(x_->display());
    repeat_ = std::make_unique<XTestKeyRepeat>(x_->display());
}

InputInjector::~InputInjector() {
    if (!isConnected()) return;
    for (const std::uint8_t keycode : repeatSuppressed_) repeat_->set(keycode, true);
    sync();
}

bool InputInjector::isConnected() const {
    return x_ && !x_->lost();
}

InputInjector::Point InputInjector::point(double x, double y) const {
    if (!isConnected()) return {};
    const DisplayBounds b = xDisplayBounds(x_->display(), displayID_);
    const double cx = std::clamp(x, 0.0, 1.0);
    const double cy = std::clamp(y, 0.0, 1.0);
    return {b.x + (b.width - 1) * cx, b.y + (b.height - 1) * cy};
}

void InputInjector::handle(const RemoteInput& input) {
    if (!isConnected()) return;
    std::visit(
        [this](const auto& action) {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, RemoteInput::Move>) {
                move(action);
            } else if constexpr (std::is_same_v<Action, RemoteInput::ButtonChange>) {
                button(action);
            } else if constexpr (std::is_same_v<Action, RemoteInput::Scroll>) {
                scroll(action);
            } else {
                key(action);
            }
        },
        input.action);
    sync();
}

void InputInjector::move(const RemoteInput::Move& move) {
    if (!finite(move.x, move.y)) return;
    // A move with a button held is a drag: the server tells it from the buttons it holds.
    movePointer(point(move.x, move.y));
}

void InputInjector::button(const RemoteInput::ButtonChange& change) {
    if (!finite(change.x, change.y)) return;
    movePointer(point(change.x, change.y));
    if (change.down) {
        pressedButtons_.insert(change.button);
    } else {
        pressedButtons_.erase(change.button);
    }
    // X has no click count: clients count clicks from the timing of the presses,
    // which arrive here as the viewer made them.
    XTestFakeButtonEvent(x_->display(), xButton(change.button), change.down ? True : False, CurrentTime);
}

void InputInjector::scroll(const RemoteInput::Scroll& scroll) {
    if (!finite(scroll.dx, scroll.dy)) return;
    // Positive deltas scroll up and left, as a wheel turned away from the user.
    const std::int32_t up = verticalSteps_.add(scrollPixels(scroll.dy));
    const std::int32_t left = horizontalSteps_.add(scrollPixels(scroll.dx));
    Display* display = x_->display();
    clickWheel(display, up > 0 ? kWheelUp : kWheelDown, std::abs(up));
    clickWheel(display, left > 0 ? kWheelLeft : kWheelRight, std::abs(left));
}

void InputInjector::key(const RemoteInput::Key& key) {
    const auto keycode = keys_.keycode(key.hid);
    if (!keycode) return;
    Display* display = x_->display();
    if (!key.down) {
        pressedKeys_.erase(key.hid);
        releaseKey(*keycode);
        return;
    }
    if (!pressedKeys_.insert(key.hid).second) {
        // The viewer repeats a key it holds. The server takes a second press of
        // a held key only as its own repeat, which is off for this key, so the
        // repeat is made as X makes it for plain clients: a release and a press
        // together. Keys that do not repeat on this server (modifiers, locks) stay held.
        if (repeatSuppressed_.contains(*keycode)) {
            XTestFakeKeyEvent(display, *keycode, False, CurrentTime);
            XTestFakeKeyEvent(display, *keycode, True, CurrentTime);
        }
        return;
    }
    // The server's own repeat of a key the injector holds is off until its
    // release, for posted keys only.
    if (repeat_->repeats(*keycode)) {
        repeat_->set(*keycode, false);
        repeatSuppressed_.insert(*keycode);
    }
    XTestFakeKeyEvent(display, *keycode, True, CurrentTime);
}

void InputInjector::releaseKey(std::uint8_t keycode) {
    Display* display = x_->display();
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    if (repeatSuppressed_.erase(keycode) > 0) repeat_->set(keycode, true);
}

void InputInjector::releaseAll() {
    if (!isConnected()) return;
    // Lock keys are released like any other: on X a lock's state changes with
    // its presses, so the release leaves it as the viewer set it.
    for (const std::uint16_t hid : pressedKeys_) {
        if (const auto keycode = keys_.keycode(hid)) releaseKey(*keycode);
    }
    pressedKeys_.clear();
    const std::vector<RemoteInput::Button> buttons(pressedButtons_.begin(), pressedButtons_.end());
    for (const RemoteInput::Button b : buttons) {
        movePointer(lastPoint_);
        XTestFakeButtonEvent(x_->display(), xButton(b), False, CurrentTime);
    }
    pressedButtons_.clear();
    sync();
}

void InputInjector::movePointer(Point to) {
    lastPoint_ = to;
    XTestFakeMotionEvent(x_->display(), DefaultScreen(x_->display()), static_cast<int>(std::lround(to.x)),
                         static_cast<int>(std::lround(to.y)), CurrentTime);
}

void InputInjector::sync() {
    XSync(x_->display(), False);
}

}  // namespace ov::kit

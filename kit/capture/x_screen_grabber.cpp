#include "kit/capture/x_screen_grabber.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ov::kit {

namespace {

constexpr std::chrono::seconds kLayoutCheckInterval{1};

template <typename T>
struct XFreeDeleter {
    void operator()(T* data) const { XFree(data); }
};

struct Rect {
    int x, y, width, height;
    bool intersects(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

Rect rectOf(const XMonitor& monitor) {
    return {monitor.x, monitor.y, monitor.width, monitor.height};
}

Rect rectOf(const CursorImage& cursor) {
    return {cursor.left, cursor.top, cursor.width, cursor.height};
}

void requireExtension(bool present, const char* name) {
    if (!present) throw XCaptureError(XCaptureError::Kind::unsupported, name);
}

std::optional<CursorImage> readCursor(Display* display) {
    const std::unique_ptr<XFixesCursorImage, XFreeDeleter<XFixesCursorImage>> image(
        XFixesGetCursorImage(display));
    if (!image) return std::nullopt;
    CursorImage cursor{image->x - image->xhot, image->y - image->yhot, image->width, image->height, {}};
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    cursor.argb.reserve(count);
    // Xlib hands the 32-bit pixels out as longs.
    for (std::size_t i = 0; i < count; ++i)
        cursor.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    return cursor;
}

}  // namespace

std::unique_ptr<XConnection> openCaptureConnection() {
    auto connection = XConnection::open();
    if (!connection) {
        const char* name = std::getenv("DISPLAY");
        throw XCaptureError(XCaptureError::Kind::connect, name ? name : "DISPLAY sin definir");
    }
    return connection;
}

XScreenGrabber::XScreenGrabber(const CaptureSettings& settings)
    : connection_(openCaptureConnection()), showsCursor_(settings.showsCursor) {
    // Frames come at the display's own pixel size; no scaling is done here.
    if (settings.scale != 1.0) throw XCaptureError(XCaptureError::Kind::unsupported, "escala distinta de 1");
    Display* display = connection_->display();
    const Window root = DefaultRootWindow(display);
    int error = 0;
    requireExtension(XRRQueryExtension(display, &randrEvent_, &error), "RANDR");
    requireExtension(XDamageQueryExtension(display, &damageEvent_, &error), "DAMAGE");
    int fixesEvent = 0;
    requireExtension(XFixesQueryExtension(display, &fixesEvent, &error), "XFIXES");

    const auto monitor = chooseMonitor(listMonitors(display), settings.displayID);
    if (!monitor) throw ScreenCaptureError(ScreenCaptureError::Kind::noDisplay);
    monitor_ = *monitor;
    // Frames have even sides: the encoder's 4:2:0 picture needs them.
    monitor_.width &= ~1;
    monitor_.height &= ~1;
    if (monitor_.width <= 0 || monitor_.height <= 0)
        throw ScreenCaptureError(ScreenCaptureError::Kind::noDisplay);

    // Monitors set by hand are told as a new configuration of the root window.
    XSelectInput(display, root, StructureNotifyMask);
    XRRSelectInput(display, root, RRScreenChangeNotifyMask);
    damage_ = XDamageCreate(display, root, XDamageReportNonEmpty);
    region_ = XFixesCreateRegion(display, nullptr, 0);
    pool_ = std::make_unique<ShmImagePool>(*connection_, monitor_.width, monitor_.height);
    if (connection_->lost()) throw XCaptureError(XCaptureError::Kind::connectionLost);
}

// Closing the connection frees the server's side (damage, region, segments).
XScreenGrabber::~XScreenGrabber() = default;

int XScreenGrabber::connectionFd() const {
    return ConnectionNumber(connection_->display());
}

bool XScreenGrabber::eventsWaiting() const {
    return XEventsQueued(connection_->display(), QueuedAfterReading) > 0;
}

std::exception_ptr XScreenGrabber::update() {
    const Changes changes = readEvents();
    if (connection_->lost()) return endedError();
    // The server tells of a new layout; the layout is also looked at once a
    // second, for a change it did not tell.
    const auto now = std::chrono::steady_clock::now();
    if (changes.monitorsChanged || now - layoutCheckedAt_ >= kLayoutCheckInterval) {
        layoutCheckedAt_ = now;
        if (auto ended = followMonitor()) return ended;
    }
    if (changes.damaged && damageTouchesMonitor()) changed_ = true;
    if (showsCursor_ && cursorMoved()) changed_ = true;
    if (connection_->lost()) return endedError();
    return nullptr;
}

XScreenGrabber::Grab XScreenGrabber::take() {
    PixelBuffer image = pool_->grab(monitor_.x, monitor_.y);
    if (connection_->lost()) return {{}, endedError()};
    if (connection_->takeProtocolError() != 0) {
        // The area left the screen: the layout changed under us. A refusal for any other reason is retried.
        layoutCheckedAt_ = {};
        return {};
    }
    if (!image) return {};
    if (showsCursor_ && cursor_) drawCursor(*cursor_, monitor_.x, monitor_.y, image);
    changed_ = false;
    cursorShown_ = cursor_;
    return {std::move(image), nullptr};
}

XScreenGrabber::Changes XScreenGrabber::readEvents() {
    Display* display = connection_->display();
    Changes changes;
    while (!connection_->lost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent_ + XDamageNotify) {
            changes.damaged = true;
        } else if (event.type == randrEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            changes.monitorsChanged = true;
        } else if (event.type == ConfigureNotify) {
            changes.monitorsChanged = true;
        }
    }
    return changes;
}

// Moves the damage into the scratch region, so the next change is reported
// again, and tells whether any of it lies on the captured monitor.
bool XScreenGrabber::damageTouchesMonitor() {
    Display* display = connection_->display();
    XDamageSubtract(display, damage_, None, region_);
    int count = 0;
    XRectangle bounds{};
    const std::unique_ptr<XRectangle, XFreeDeleter<XRectangle>> rects(
        XFixesFetchRegionAndBounds(display, region_, &count, &bounds));
    const Rect monitor = rectOf(monitor_);
    for (int i = 0; rects && i < count; ++i) {
        const XRectangle& r = rects.get()[i];
        if (monitor.intersects({r.x, r.y, r.width, r.height})) return true;
    }
    return false;
}

// After a change of the screen's layout: a monitor that only moved is
// followed; one that is gone or changed its size ends capture.
std::exception_ptr XScreenGrabber::followMonitor() {
    const auto monitors = listMonitors(connection_->display());
    if (connection_->lost()) return endedError();
    const auto same = std::find_if(monitors.begin(), monitors.end(),
                                   [&](const XMonitor& m) { return m.id == monitor_.id; });
    if (same == monitors.end()) {
        return std::make_exception_ptr(XCaptureError(XCaptureError::Kind::displayChanged, monitor_.name));
    }
    if ((same->width & ~1) != monitor_.width || (same->height & ~1) != monitor_.height) {
        return std::make_exception_ptr(XCaptureError(XCaptureError::Kind::displayChanged, monitor_.name));
    }
    if (same->x != monitor_.x || same->y != monitor_.y) {
        monitor_.x = same->x;
        monitor_.y = same->y;
        changed_ = true;
    }
    return nullptr;
}

bool XScreenGrabber::cursorMoved() {
    cursor_ = readCursor(connection_->display());
    if (cursor_ == cursorShown_) return false;
    const Rect monitor = rectOf(monitor_);
    const bool wasOn = cursorShown_ && monitor.intersects(rectOf(*cursorShown_));
    const bool isOn = cursor_ && monitor.intersects(rectOf(*cursor_));
    if (!wasOn && !isOn) cursorShown_ = cursor_;  // off this monitor: nothing to redraw
    return wasOn || isOn;
}

std::exception_ptr XScreenGrabber::endedError() const {
    return std::make_exception_ptr(XCaptureError(XCaptureError::Kind::connectionLost));
}

}  // namespace ov::kit

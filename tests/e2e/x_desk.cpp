#include "tests/e2e/x_desk.hpp"

// Xlib after Qt: its macros would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>

namespace ov::testing {
namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct FreeImage {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// One property's items; empty when the window does not carry it.
template <typename Item>
std::vector<Item> property(Display* x, Window window, Atom name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(x, window, name, 0, 1024, False, type, &actual, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        // Xlib hands 32-bit items over as longs.
        if (format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(Item(longs[i]));
        } else if (format == 8) {
            for (unsigned long i = 0; i < count; ++i) items.push_back(Item(data[i]));
        }
    }
    if (data) XFree(data);
    return items;
}

// Windows come and go while the desk looks at them: a request about one
// that went fails, and its caller sees that, instead of the process ending.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

unsigned long pixelOf(const QColor& colour) {
    return static_cast<unsigned long>(colour.red()) << 16 | static_cast<unsigned long>(colour.green()) << 8 |
           static_cast<unsigned long>(colour.blue());
}

}  // namespace

struct XDesk::State {
    std::unique_ptr<Display, CloseDisplay> x;
    Window blocks = None;
    QSize blocksSize;
    std::vector<QColor> colours;
    int columns = 1;

    Atom atom(const char* name) const { return XInternAtom(x.get(), name, False); }
};

XDesk::XDesk(std::unique_ptr<State> state) : state_(std::move(state)) {}

XDesk::~XDesk() {
    if (state_->blocks != None) XDestroyWindow(state_->x.get(), state_->blocks);
}

std::unique_ptr<XDesk> XDesk::open(const std::string& display) {
    XSetErrorHandler(ignoreError);
    auto state = std::make_unique<State>();
    state->x.reset(XOpenDisplay(display.c_str()));
    if (!state->x) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(state->x.get(), &event, &error, &major, &minor)) return nullptr;
    return std::unique_ptr<XDesk>(new XDesk(std::move(state)));
}

std::vector<TopLevel> XDesk::topLevels() const {
    Display* x = state_->x.get();
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TopLevel> windows;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return windows;
    const Atom utf8 = state_->atom("UTF8_STRING");
    const Atom utility = state_->atom("_NET_WM_WINDOW_TYPE_UTILITY");
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes)) continue;  // gone meanwhile
        if (attributes.override_redirect) continue;                        // menus and tips
        TopLevel window;
        window.id = children[i];
        window.rect = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        window.viewable = attributes.map_state == IsViewable;
        const auto name = property<char>(x, children[i], state_->atom("_NET_WM_NAME"), utf8);
        const auto plainName = name.empty() ? property<char>(x, children[i], XA_WM_NAME, XA_STRING) : name;
        window.title.assign(plainName.begin(), plainName.end());
        const auto pid = property<unsigned long>(x, children[i], state_->atom("_NET_WM_PID"), XA_CARDINAL);
        if (!pid.empty()) window.pid = std::uint32_t(pid.front() & 0xFFFFFFFFUL);
        for (const Atom type : property<Atom>(x, children[i], state_->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
            window.utility = window.utility || type == utility;
        }
        windows.push_back(std::move(window));
    }
    if (children) XFree(children);
    return windows;
}

void XDesk::focus(unsigned long window) {
    XSetInputFocus(state_->x.get(), window, RevertToPointerRoot, CurrentTime);
    XSync(state_->x.get(), False);
}

void XDesk::typeDigits(std::string_view digits) {
    for (const char digit : digits) {
        const char name[2] = {digit, '\0'};
        pressKey(name);
    }
}

void XDesk::pressKey(const char* keysym) {
    Display* x = state_->x.get();
    const KeyCode key = XKeysymToKeycode(x, XStringToKeysym(keysym));
    if (key == 0) return;
    XTestFakeKeyEvent(x, key, True, CurrentTime);
    XTestFakeKeyEvent(x, key, False, CurrentTime);
    XSync(x, False);
}

void XDesk::askToClose(unsigned long window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = state_->atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(state_->atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(state_->x.get(), window, False, NoEventMask, &event);
    XSync(state_->x.get(), False);
}

QImage XDesk::grab(const QRect& area) const {
    Display* x = state_->x.get();
    const std::unique_ptr<XImage, FreeImage> image(XGetImage(x, DefaultRootWindow(x), area.x(), area.y(),
                                                             unsigned(area.width()), unsigned(area.height()),
                                                             AllPlanes, ZPixmap));
    if (!image) return {};
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int row = 0; row < area.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int column = 0; column < area.width(); ++column) {
            line[column] = QRgb(XGetPixel(image.get(), column, row) & 0xFFFFFFUL) | 0xFF000000U;
        }
    }
    return picture;
}

void XDesk::showBlocks(const QRect& where, const std::vector<QColor>& colours, int columns) {
    Display* x = state_->x.get();
    state_->blocks = XCreateSimpleWindow(x, DefaultRootWindow(x), where.x(), where.y(),
                                         unsigned(where.width()), unsigned(where.height()), 0, 0, 0);
    // Placed where asked: there is no window manager to place it.
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    hints.flags = USPosition | USSize;
    hints.x = where.x();
    hints.y = where.y();
    XSetWMNormalHints(x, state_->blocks, &hints);
    XStoreName(x, state_->blocks, "blocks");
    XMapWindow(x, state_->blocks);
    state_->blocksSize = where.size();
    state_->colours = colours;
    state_->columns = columns;
    XSync(x, False);
    paintBlocks();
}

void XDesk::paintBlocks() {
    Display* x = state_->x.get();
    if (state_->blocks == None || state_->colours.empty()) return;
    const int rows = int((state_->colours.size() + size_t(state_->columns) - 1) / size_t(state_->columns));
    const int width = state_->blocksSize.width() / state_->columns;
    const int height = state_->blocksSize.height() / rows;
    const GC gc = XCreateGC(x, state_->blocks, 0, nullptr);
    for (size_t i = 0; i < state_->colours.size(); ++i) {
        XSetForeground(x, gc, pixelOf(state_->colours[i]));
        XFillRectangle(x, state_->blocks, gc, int(i % size_t(state_->columns)) * width,
                       int(i / size_t(state_->columns)) * height, unsigned(width), unsigned(height));
    }
    XFreeGC(x, gc);
    XSync(x, False);
}

void XDesk::moveBlocks(const QPoint& to) {
    XMoveWindow(state_->x.get(), state_->blocks, to.x(), to.y());
    XSync(state_->x.get(), False);
    paintBlocks();
}

}  // namespace ov::testing

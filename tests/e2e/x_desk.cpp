/*
 * Acts as one more client of an X display: it lists the windows there, feeds them keys, clicks and
 * window requests, takes screenshots, and shows two windows of its own, coloured blocks and an
 * input recorder. All of it goes through the one connection held in State, which open() hands out
 * only if the display opens and offers XTest. Input and window changes are followed by XSync, so
 * the server has handled them when a call returns, though the program they reach may still be
 * reacting. Windows are read by walking the root's children, which suits a desktop where no window
 * manager wraps them in frames.
 */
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

// XDestroyImage frees the pixel data along with the structure, so grab() must copy the pixels out
// before its image goes out of scope.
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
    // The length 1024 counts 32-bit units, so at most 4096 bytes are read and a longer value is
    // cut. A property of another type than asked comes back with a count of zero, hence as an
    // empty list.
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
    // Xlib ignores this value; returning at all is what keeps the process alive, as the default
    // handler exits.
    return 0;
}

// The keysym of a lower case letter, a digit or a space.
std::string keysymName(char letter) {
    // Keysym names match the character only for letters and digits: '7' is "7", but a full stop is
    // called "period", so punctuation passed here finds no key.
    return letter == ' ' ? std::string("space") : std::string(1, letter);
}

// The root's children, bottom of the stack first.
std::vector<Window> rootChildren(Display* x) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return {};
    std::vector<Window> windows(children, children + count);
    if (children) XFree(children);
    return windows;
}

// Packs eight bits per channel with red highest, so (255, 128, 0) becomes 0xFF8000. This presumes
// a true colour visual laid out that way, as grab() does when it reads pixels back.
unsigned long pixelOf(const QColor& colour) {
    return static_cast<unsigned long>(colour.red()) << 16 | static_cast<unsigned long>(colour.green()) << 8 |
           static_cast<unsigned long>(colour.blue());
}

}  // namespace

// Both window ids stay None until their show method runs, and the destructor and paintBlocks()
// rely on that to tell whether there is a window.
struct XDesk::State {
    std::unique_ptr<Display, CloseDisplay> x;
    Window blocks = None;
    Window recorder = None;
    std::vector<ReceivedInput> received;
    QSize blocksSize;
    std::vector<QColor> colours;
    // Divides in paintBlocks(), so it must never be zero.
    int columns = 1;

    Atom atom(const char* name) const { return XInternAtom(x.get(), name, False); }
    // WM_STATE, which a window manager keeps on the windows it manages.
    void setWmState(Window window, long state) const {
        const Atom wmState = atom("WM_STATE");
        // Format 32 properties are passed to Xlib as longs, even where a long has 64 bits. The
        // second item is the icon window, of which there is none.
        const long value[2] = {state, None};
        XChangeProperty(x.get(), window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
    }
    // Maps a plain window at `where`, placed there: there is no window manager to place it.
    Window showWindow(const QRect& where, const char* name, unsigned long background);
};

Window XDesk::State::showWindow(const QRect& where, const char* name, unsigned long background) {
    const Window window =
        XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), where.x(), where.y(),
                            unsigned(where.width()), unsigned(where.height()), 0, 0, background);
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    // Marks position and size as chosen by the user, which a window manager would be expected to
    // respect.
    hints.flags = USPosition | USSize;
    hints.x = where.x();
    hints.y = where.y();
    XSetWMNormalHints(x.get(), window, &hints);
    XStoreName(x.get(), window, name);
    XMapWindow(x.get(), window);
    XSync(x.get(), False);
    return window;
}

XDesk::XDesk(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The body runs before state_ is released, so the connection is still open while the windows are
// destroyed.
XDesk::~XDesk() {
    for (const Window window : {state_->blocks, state_->recorder}) {
        if (window != None) XDestroyWindow(state_->x.get(), window);
    }
}

std::unique_ptr<XDesk> XDesk::open(const std::string& display) {
    // The handler is global to the process, so it also covers errors on other Xlib connections
    // opened here. It is set before connecting so that no request runs under the default one.
    XSetErrorHandler(ignoreError);
    auto state = std::make_unique<State>();
    state->x.reset(XOpenDisplay(display.c_str()));
    if (!state->x) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    // click(), pressKey() and pressKeys() need the XTest extension. Returning here also closes the
    // connection, through State's deleter.
    if (!XTestQueryExtension(state->x.get(), &event, &error, &major, &minor)) return nullptr;
    return std::unique_ptr<XDesk>(new XDesk(std::move(state)));
}

std::vector<TopLevel> XDesk::topLevels() const {
    Display* x = state_->x.get();
    std::vector<TopLevel> windows;
    const Atom utf8 = state_->atom("UTF8_STRING");
    const Atom utility = state_->atom("_NET_WM_WINDOW_TYPE_UTILITY");
    for (const Window child : rootChildren(x)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, child, &attributes)) continue;  // gone meanwhile
        if (attributes.override_redirect) continue;                  // menus and tips
        TopLevel window;
        window.id = child;
        // Attributes give the position relative to the parent; as the parent is the root, these
        // are screen coordinates.
        window.rect = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        window.viewable = attributes.map_state == IsViewable;
        const auto name = property<char>(x, child, state_->atom("_NET_WM_NAME"), utf8);
        // Programs that set no UTF-8 title may still carry the older WM_NAME, which is read only
        // when the first is empty.
        const auto plainName = name.empty() ? property<char>(x, child, XA_WM_NAME, XA_STRING) : name;
        window.title.assign(plainName.begin(), plainName.end());
        const auto pid = property<unsigned long>(x, child, state_->atom("_NET_WM_PID"), XA_CARDINAL);
        // The value arrives in a long that may be wider than the 32-bit property, so only the low
        // 32 bits are kept.
        if (!pid.empty()) window.pid = std::uint32_t(pid.front() & 0xFFFFFFFFUL);
        // The property may list several types in order of preference; the window counts as a
        // utility one if any entry matches.
        for (const Atom type : property<Atom>(x, child, state_->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM)) {
            window.utility = window.utility || type == utility;
        }
        windows.push_back(std::move(window));
    }
    return windows;
}

// Covers what topLevels() leaves out: the override-redirect windows, and of those only the ones on
// screen now.
std::vector<QRect> XDesk::shownPopups() const {
    Display* x = state_->x.get();
    std::vector<QRect> popups;
    for (const Window child : rootChildren(x)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, child, &attributes)) continue;  // gone meanwhile
        if (attributes.override_redirect && attributes.map_state == IsViewable)
            popups.emplace_back(attributes.x, attributes.y, attributes.width, attributes.height);
    }
    return popups;
}

// The window must be viewable already; otherwise the server refuses with an error that
// ignoreError() swallows, and the focus stays where it was.
void XDesk::focus(unsigned long window) {
    XSetInputFocus(state_->x.get(), window, RevertToPointerRoot, CurrentTime);
    XSync(state_->x.get(), False);
}

unsigned long XDesk::focused() const {
    Window window = None;
    int revert = 0;
    XGetInputFocus(state_->x.get(), &window, &revert);
    // PointerRoot is a focus mode, not a window id, so it is reported as no window.
    return window == PointerRoot ? None : window;
}

void XDesk::typeDigits(std::string_view digits) {
    typeText(digits);
}

void XDesk::pressKey(const char* keysym) {
    Display* x = state_->x.get();
    const KeyCode key = XKeysymToKeycode(x, XStringToKeysym(keysym));
    // Zero means that no key of the current keyboard mapping gives this keysym; nothing is pressed
    // then.
    if (key == 0) return;
    XTestFakeKeyEvent(x, key, True, CurrentTime);
    XTestFakeKeyEvent(x, key, False, CurrentTime);
    XSync(x, False);
}

// Presses the keys in order and releases them in reverse, as a chord: Control_L and c go down,
// then c comes up before Control_L, so c is struck with Control held.
void XDesk::pressKeys(std::initializer_list<const char*> keysyms) {
    Display* x = state_->x.get();
    std::vector<KeyCode> held;
    for (const char* keysym : keysyms) {
        const KeyCode key = XKeysymToKeycode(x, XStringToKeysym(keysym));
        // Stops pressing but still falls through to the releases, so keys already down are not
        // left stuck.
        if (key == 0) break;
        XTestFakeKeyEvent(x, key, True, CurrentTime);
        held.push_back(key);
    }
    for (auto key = held.rbegin(); key != held.rend(); ++key) XTestFakeKeyEvent(x, *key, False, CurrentTime);
    XSync(x, False);
}

void XDesk::typeText(std::string_view text) {
    for (const char letter : text) pressKey(keysymName(letter).c_str());
}

// Addresses the events to the window itself, whatever has the focus. The server flags such events
// as sent, unlike XTest's, and receivedInput() skips them for that reason.
void XDesk::sendText(unsigned long window, std::string_view text) {
    Display* x = state_->x.get();
    for (const char letter : text) {
        XEvent event;
        // Zeroing also leaves the time at CurrentTime and the modifier state empty.
        std::memset(&event, 0, sizeof event);
        event.xkey.display = x;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(x);
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(x, XStringToKeysym(keysymName(letter).c_str()));
        for (const int type : {KeyPress, KeyRelease}) {
            event.type = type;
            XSendEvent(x, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
    }
    XSync(x, False);
}

void XDesk::click(const QPoint& at) {
    Display* x = state_->x.get();
    // The pointer must move first, since a button event carries no position and lands wherever the
    // pointer is.
    XTestFakeMotionEvent(x, DefaultScreen(x), at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(x, Button1, True, CurrentTime);
    XTestFakeButtonEvent(x, Button1, False, CurrentTime);
    XSync(x, False);
}

void XDesk::raise(unsigned long window) {
    XRaiseWindow(state_->x.get(), window);
    XSync(state_->x.get(), False);
}

void XDesk::minimise(unsigned long window) {
    Display* x = state_->x.get();
    // This only sends a request to the root window for a window manager to act on; the steps below
    // carry it out.
    XIconifyWindow(x, window, DefaultScreen(x));
    // What a window manager does when asked: marks it iconic and hides it.
    state_->setWmState(window, IconicState);
    XUnmapWindow(x, window);
    XSync(x, False);
}

void XDesk::restore(unsigned long window) {
    Display* x = state_->x.get();
    state_->setWmState(window, NormalState);
    XMapRaised(x, window);
    XSync(x, False);
}

// Sends the WM_DELETE_WINDOW message a close button would cause. The window's own program decides
// what to do, so callers have to wait for the window to go.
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
    // The request fails, for example, when the area reaches beyond the screen; the caller then
    // gets a null image.
    if (!image) return {};
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int row = 0; row < area.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int column = 0; column < area.width(); ++column) {
            // Keeps the 24 colour bits and sets the alpha byte to opaque: 0x00FF8000 becomes
            // 0xFFFF8000.
            line[column] = QRgb(XGetPixel(image.get(), column, row) & 0xFFFFFFUL) | 0xFF000000U;
        }
    }
    return picture;
}

void XDesk::showBlocks(const QRect& where, const std::vector<QColor>& colours, int columns) {
    state_->blocks = state_->showWindow(where, "blocks", 0);
    state_->blocksSize = where.size();
    state_->colours = colours;
    state_->columns = columns;
    paintBlocks();
}

void XDesk::paintBlocks() {
    Display* x = state_->x.get();
    // Without colours the row count below would be zero, and the height is divided by it.
    if (state_->blocks == None || state_->colours.empty()) return;
    // Rounds up so that a partly filled last row still counts: 7 colours in 3 columns give (7 + 2)
    // / 3 = 3 rows.
    const int rows = int((state_->colours.size() + size_t(state_->columns) - 1) / size_t(state_->columns));
    const int width = state_->blocksSize.width() / state_->columns;
    const int height = state_->blocksSize.height() / rows;
    const GC gc = XCreateGC(x, state_->blocks, 0, nullptr);
    for (size_t i = 0; i < state_->colours.size(); ++i) {
        XSetForeground(x, gc, pixelOf(state_->colours[i]));
        // Fills row by row from the top left: with 3 columns, colour 5 goes to column 2 of row 1,
        // counting from zero.
        XFillRectangle(x, state_->blocks, gc, int(i % size_t(state_->columns)) * width,
                       int(i / size_t(state_->columns)) * height, unsigned(width), unsigned(height));
    }
    XFreeGC(x, gc);
    XSync(x, False);
}

void XDesk::moveBlocks(const QPoint& to) {
    XMoveWindow(state_->x.get(), state_->blocks, to.x(), to.y());
    XSync(state_->x.get(), False);
    // Nothing here listens for Expose events, so parts the server did not keep through the move
    // are drawn again at once.
    paintBlocks();
}

void XDesk::showInputRecorder(const QRect& where) {
    Display* x = state_->x.get();
    state_->recorder = state_->showWindow(where, "input recorder", 0xFFFFFF);
    XSelectInput(x, state_->recorder, KeyPressMask | ButtonPressMask);
    // Viewable at once, with no window manager in between.
    focus(state_->recorder);
}

unsigned long XDesk::inputRecorder() const {
    return state_->recorder;
}

// Drains the waiting events into the stored list and returns everything recorded since the
// recorder was shown, not just what is new.
std::vector<ReceivedInput> XDesk::receivedInput() {
    Display* x = state_->x.get();
    // The round trip brings in events the server had already sent; the check below does not wait
    // for later ones.
    XSync(x, False);
    XEvent event;
    while (XCheckWindowEvent(x, state_->recorder, KeyPressMask | ButtonPressMask, &event)) {
        if (event.xany.send_event) continue;
        if (event.type == ButtonPress) {
            // The position is relative to the recorder window's corner, not to the screen.
            state_->received.push_back(
                {ReceivedInput::Kind::click, QPoint(event.xbutton.x, event.xbutton.y), {}});
        } else if (event.type == KeyPress) {
            // Index 0 picks the key's unshifted keysym, so Shift with a is recorded as "a". A
            // keysym without a name becomes "?".
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            state_->received.push_back({ReceivedInput::Kind::key, {}, name ? name : "?"});
        }
    }
    return state_->received;
}

}  // namespace ov::testing

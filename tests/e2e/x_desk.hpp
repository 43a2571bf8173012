#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::testing {

// A top-level window of the X screen, as a user's desktop would list it.
struct TopLevel {
    unsigned long id = 0;
    std::string title;                 // _NET_WM_NAME, or WM_NAME
    std::optional<std::uint32_t> pid;  // _NET_WM_PID
    QRect rect;
    bool viewable = false;
    bool utility = false;  // _NET_WM_WINDOW_TYPE_UTILITY: a floating panel
};

// What a window of the desk's own received: a click, or a key pressed.
struct ReceivedInput {
    enum class Kind { click, key } kind = Kind::click;
    QPoint at;        // a click's place in the window
    std::string key;  // a key's keysym name: "a", "space", "Return"

    bool operator==(const ReceivedInput&) const = default;
};

// A user at an X screen without a window manager: sees its top-level
// windows, types and clicks through XTEST, asks a window to close as a
// window manager would, reads the screen back, and keeps windows of its own:
// one filled with coloured blocks, one that records the input it receives.
// Kept apart: Xlib's macros clash with Qt's names.
class XDesk {
public:
    // Nothing when the server or its XTEST extension cannot be reached.
    static std::unique_ptr<XDesk> open(const std::string& display);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    // The root's children, bottom of the stack first.
    std::vector<TopLevel> topLevels() const;
    // Where the shown menus, tips and popovers lie: the windows no window
    // manager would handle.
    std::vector<QRect> shownPopups() const;

    void focus(unsigned long window);
    // The window that has the input focus; 0 for none.
    unsigned long focused() const;
    // Types digits and plain keys named by their keysym ("Return").
    void typeDigits(std::string_view digits);
    void pressKey(const char* keysym);
    // Holds the keys down in the order named, then lets them go in the
    // reverse order: {"Control_L", "comma"} is Ctrl+,.
    void pressKeys(std::initializer_list<const char*> keysyms);
    // Types lower case letters, digits and spaces.
    void typeText(std::string_view text);
    // Sends the key presses and releases of such text to `window` alone,
    // whichever window has the focus; they reach no other window, and are
    // marked as sent.
    void sendText(unsigned long window, std::string_view text);
    // Moves the pointer to `at` on the screen and clicks its first button.
    void click(const QPoint& at);
    // Puts the window above all others.
    void raise(unsigned long window);
    // Iconifies the window, as its minimise button would ask a window manager.
    void minimise(unsigned long window);
    // Shows a minimised window again, as a window manager does when asked.
    void restore(unsigned long window);
    // Sends WM_DELETE_WINDOW, as a window's close button does.
    void askToClose(unsigned long window);

    // The screen's pixels in `area`.
    QImage grab(const QRect& area) const;

    // Maps a window of blocks at `where`: `columns` blocks in each row, in
    // the order given. Painted again by paintBlocks(), since nothing keeps
    // what other windows covered.
    void showBlocks(const QRect& where, const std::vector<QColor>& colours, int columns);
    void paintBlocks();
    void moveBlocks(const QPoint& to);

    // Maps a plain white window at `where` that records the clicks and key
    // presses it receives, and gives it the input focus.
    void showInputRecorder(const QRect& where);
    unsigned long inputRecorder() const;
    // What it received since it was shown, in order, leaving out what was sent.
    std::vector<ReceivedInput> receivedInput();

private:
    struct State;
    explicit XDesk(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ov::testing

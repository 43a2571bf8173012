#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdint>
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

// A user at an X screen without a window manager: sees its top-level
// windows, types and clicks through XTEST, asks a window to close as a
// window manager would, reads the screen back, and keeps a window of its own
// filled with coloured blocks. Kept apart: Xlib's macros clash with Qt's names.
class XDesk {
public:
    // Nothing when the server or its XTEST extension cannot be reached.
    static std::unique_ptr<XDesk> open(const std::string& display);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    // The root's children, bottom of the stack first.
    std::vector<TopLevel> topLevels() const;

    void focus(unsigned long window);
    // Types digits and plain keys named by their keysym ("Return").
    void typeDigits(std::string_view digits);
    void pressKey(const char* keysym);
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

private:
    struct State;
    explicit XDesk(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ov::testing

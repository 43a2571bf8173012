#pragma once

#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace ov::kit {

// A connection of our own to an X server. Losing the server never ends the
// process: the connection is then marked lost and every later request on it
// does nothing. (The first connection installs Xlib's process-wide handler
// for lost servers; it passes other connections to the handler before it.)
class XConnection {
public:
    // Connects to `name` (":N"; empty: $DISPLAY). Nothing when the server cannot be reached.
    static std::unique_ptr<XConnection> open(const std::string& name);
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* display() const { return display_; }
    // True once the server has gone away; the connection is useless from then on.
    bool lost() const { return lost_; }

private:
    explicit XConnection(_XDisplay* display);
    static void onLost(_XDisplay* display, void* self);

    _XDisplay* display_;
    bool lost_ = false;
};

}  // namespace ov::kit

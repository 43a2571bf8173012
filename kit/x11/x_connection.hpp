#pragma once

#include <atomic>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace ov::kit {

// One Xlib connection that never ends the process. Xlib's default handlers
// exit on a protocol error or when the server goes away; for connections
// made here, a protocol error is only remembered and a lost server marks the
// connection lost, after which every Xlib call on it returns at once. Other
// connections of the process keep the handlers they had.
class XConnection {
public:
    // To the server `name` names (":N"; empty: the one DISPLAY names).
    // Nothing when the server cannot be reached.
    static std::unique_ptr<XConnection> open(const std::string& name = {});
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* display() const { return display_; }

    // The server went away (or the connection broke); the connection is of no further use.
    bool lost() const { return lost_.load(std::memory_order_acquire); }

    // The error code of the first protocol error since the last call; 0 when there was none.
    int takeProtocolError() { return protocolError_.exchange(0, std::memory_order_acq_rel); }

private:
    explicit XConnection(_XDisplay* display) : display_(display) {}

    friend struct XConnectionHandlers;

    _XDisplay* display_;
    std::atomic<bool> lost_{false};
    std::atomic<int> protocolError_{0};
};

}  // namespace ov::kit

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "testing/process/child_process.hpp"

namespace ov::kit::testing {

// A private Xvfb for one test: it picks a free display number itself
// (-displayfd), and ends with the object, or with the test process. It keeps
// its state when its last client leaves, as a desktop's server does.
class XvfbServer {
public:
    // Nothing when Xvfb cannot be started; `error` then says why. `screen`
    // is Xvfb's WxHxD for screen 0.
    static std::unique_ptr<XvfbServer> start(std::string& error, const std::string& screen = "1280x720x24");
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for XOpenDisplay or DISPLAY.
    const std::string& display() const { return display_; }

    // Ends the server at once (SIGKILL), as a crash would, and waits for it.
    // Its display number stays taken until this object goes, so that a client
    // of the dead server never reaches another test's server instead.
    void kill();

private:
    XvfbServer() = default;

    std::optional<ov::testing::ChildProcess> process_;
    std::string display_;
    int heldName_ = -1;  // the dead server's socket name, kept by kill()
};

}  // namespace ov::kit::testing

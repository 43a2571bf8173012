#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace ov::kit::testing {

// A private Xvfb for one test: it picks a free display number itself
// (-displayfd), and ends with the object, or with the test process.
class XvfbServer {
public:
    // Nothing when Xvfb cannot be started; `error` then says why.
    static std::unique_ptr<XvfbServer> start(std::string& error);
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for XOpenDisplay or DISPLAY.
    const std::string& display() const { return display_; }

private:
    XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}

    pid_t pid_;
    std::string display_;
};

}  // namespace ov::kit::testing

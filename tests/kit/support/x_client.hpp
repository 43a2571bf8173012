#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace ov::kit::testing {

// The colour a pattern drawn by XClient::drawPattern has at (x, y) of the pattern.
std::uint32_t patternPixel(int x, int y);

// A test client of an X server: draws on the root window and rearranges monitors.
class XClient {
public:
    explicit XClient(const std::string& name);
    ~XClient();

    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Null when the server could not be reached.
    _XDisplay* get() const { return display_.get(); }
    unsigned long root() const;  // the root window

    // Each returns once the server has drawn.
    void fill(int x, int y, int width, int height, std::uint32_t rgb);
    void drawPattern(int x, int y, int width, int height);

    // Two monitors side by side on a 3200 × 1080 screen: "LEFT" 1920 × 1080
    // holding the server's output, and "RIGHT" 1280 × 720, the primary.
    void splitIntoTwoMonitors();

    std::uint32_t atom(const char* name);

private:
    struct DisplayClose {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, DisplayClose> display_;
};

}  // namespace ov::kit::testing

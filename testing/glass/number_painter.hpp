#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace ov::testing {

// An X client that paints the screen of a display as a user's programs
// would: a grey desktop, a box that moves a step with every picture, and the
// picture's number in the frame-number code at the top left.
class NumberPainter {
public:
    // Nothing when the display cannot be reached.
    static std::unique_ptr<NumberPainter> open(const std::string& xDisplay);
    ~NumberPainter();

    NumberPainter(const NumberPainter&) = delete;
    NumberPainter& operator=(const NumberPainter&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // Paints picture `number` and returns once the X server has drawn it.
    void paint(std::uint32_t number);

    // Where the box is in picture `number` on a screen of `width` × `height`, and its colour (0xRRGGBB).
    struct Box {
        int x;
        int y;
        std::uint32_t rgb;
    };
    static constexpr int kBoxSize = 96;
    static Box box(std::uint32_t number, int width, int height);
    // The desktop's colour (0xRRGGBB).
    static constexpr std::uint32_t kDesktop = 0x606060;

private:
    explicit NumberPainter(_XDisplay* display);

    _XDisplay* display_;
    unsigned long root_ = 0;
    void* gc_ = nullptr;  // Xlib's GC
    int width_ = 0;
    int height_ = 0;
    std::uint32_t previous_ = 0;
    bool painted_ = false;
};

}  // namespace ov::testing

/*
 * Paints numbered pictures on the root window with plain rectangle fills. The first picture fills
 * the whole desktop; later ones erase the old box, draw the new one and redraw the code. The box
 * follows from the number and screen size alone, so remembering the previous number is enough to
 * find what to erase.
 */
#include "testing/glass/number_painter.hpp"

#include <X11/Xlib.h>

#include "testing/glass/frame_number_code.hpp"

namespace ov::testing {
namespace {

// The 24-bit TrueColor visual of Xvfb takes 0xRRGGBB as the pixel value.
void fill(Display* display, Window root, GC gc, std::uint32_t rgb, int x, int y, int width, int height) {
    XSetForeground(display, gc, rgb);
    XFillRectangle(display, root, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

}  // namespace

std::unique_ptr<NumberPainter> NumberPainter::open(const std::string& xDisplay) {
    Display* display = XOpenDisplay(xDisplay.c_str());
    if (display == nullptr) return nullptr;
    return std::unique_ptr<NumberPainter>(new NumberPainter(display));
}

NumberPainter::NumberPainter(Display* display)
    : display_(display),
      root_(DefaultRootWindow(display)),
      gc_(XCreateGC(display, DefaultRootWindow(display), 0, nullptr)),
      width_(DisplayWidth(display, DefaultScreen(display))),
      height_(DisplayHeight(display, DefaultScreen(display))) {}

NumberPainter::~NumberPainter() {
    XFreeGC(display_, static_cast<GC>(gc_));
    XCloseDisplay(display_);
}

NumberPainter::Box NumberPainter::box(std::uint32_t number, int width, int height) {
    // Sweeps across the screen below the code, eight pixels a picture.
    const int travel = width - kBoxSize;
    // On a 1920-pixel screen travel is 1824, giving 228 positions from 0 to 1816, and picture 228
    // starts again at 0. The width must be at least 104, or there is no position to choose from.
    const int step = static_cast<int>(number % static_cast<std::uint32_t>(travel / 8)) * 8;
    // Shade stays within 48 to 207, so each channel fits its byte. Picture 1 gets 37 + 48 = 85:
    // red 85, green 170.
    const std::uint32_t shade = (number * 37U) % 160U + 48U;
    return {step, height / 2 - kBoxSize / 2, shade << 16 | (255U - shade) << 8 | 0x40U};
}

void NumberPainter::paint(std::uint32_t number) {
    const auto gc = static_cast<GC>(gc_);
    if (!painted_) {
        fill(display_, root_, gc, kDesktop, 0, 0, width_, height_);
        painted_ = true;
    } else {
        const Box old = box(previous_, width_, height_);
        fill(display_, root_, gc, kDesktop, old.x, old.y, kBoxSize, kBoxSize);
    }
    const Box now = box(number, width_, height_);
    fill(display_, root_, gc, now.rgb, now.x, now.y, kBoxSize, kBoxSize);
    // Every square is filled each time, black ones included, so nothing of the previous number
    // remains.
    for (int index = 0; index < frame_number_code::kSquares; ++index) {
        fill(display_, root_, gc, frame_number_code::white(number, index) ? 0xffffff : 0x000000,
             frame_number_code::squareLeft(index), frame_number_code::kTop, frame_number_code::kSquare,
             frame_number_code::kSquare);
    }
    // Xlib buffers requests; this sends them and waits until the server has processed them.
    XSync(display_, False);
    previous_ = number;
}

}  // namespace ov::testing

/*
 * Draws numbered test pictures, measures how closely a decoded one matches, and puts them on an X
 * screen. The pixels depend on nothing but the number and the size, so the measuring side redraws
 * the original from its number instead of keeping or sending it. The painter draws straight into
 * memory shared with the X server, then has the server copy it to the root window.
 */
#include "testing/glass/moving_picture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "testing/glass/frame_number_code.hpp"

namespace ov::testing {
namespace {

constexpr int kWavePeriod = 256;
constexpr int kChequer = 48;

// One period of a wave between 28 and 228.
const std::array<std::uint8_t, kWavePeriod>& wave() {
    static const auto table = [] {
        std::array<std::uint8_t, kWavePeriod> values{};
        for (int i = 0; i < kWavePeriod; ++i) {
            // Index 0 gives 128, index 64 the crest of 228 and index 192 the trough of 28, so the
            // cast to a byte never overflows.
            values[i] = static_cast<std::uint8_t>(
                std::lround(128 + 100 * std::sin(2 * std::numbers::pi * i / kWavePeriod)));
        }
        return values;
    }();
    return table;
}

// Does no clipping: the buffer must be at least 456 pixels wide and 48 high to hold the whole row.
void draw_code(std::uint32_t number, std::uint8_t* bgra, int stride) {
    for (int index = 0; index < frame_number_code::kSquares; ++index) {
        const std::uint8_t level = frame_number_code::white(number, index) ? 255 : 0;
        for (int y = frame_number_code::kTop; y < frame_number_code::kTop + frame_number_code::kSquare; ++y) {
            std::uint8_t* row = bgra + static_cast<std::ptrdiff_t>(y) * stride;
            const int left = frame_number_code::squareLeft(index);
            for (int x = left; x < left + frame_number_code::kSquare; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = level;
                row[4 * x + 3] = 255;
            }
        }
    }
}

}  // namespace

void draw_moving_picture(std::uint32_t number, std::uint8_t* bgra, int stride, int width, int height) {
    const auto& w = wave();
    // The modulo keeps the offsets small and non-negative, at most 4095 * 5 = 20475, so the sums
    // below fit an int and the table indices never go negative. The background repeats after 4096
    // pictures; the code does not.
    const int dx = static_cast<int>(number % 4096) * 5;
    const int dy = static_cast<int>(number % 4096) * 3;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bgra + static_cast<std::ptrdiff_t>(y) * stride;
        const int v = y + dy;
        const std::uint8_t green = w[(v * 2) % kWavePeriod];
        for (int x = 0; x < width; ++x) {
            const int u = x + dx;
            // For pixel (0, 0), picture 1 has u = 5 and v = 3, cells 0 + 0, so dark; picture 10
            // has u = 50 and v = 30, cells 1 + 0, so light.
            const bool dark = ((u / kChequer) + (v / kChequer)) % 2 == 0;
            row[4 * x] = dark ? 50 : 210;
            row[4 * x + 1] = green;
            row[4 * x + 2] = w[(u + v / 2) % kWavePeriod];
            row[4 * x + 3] = 255;
        }
    }
    // Comes last, since the background loop has written over the code's area too.
    draw_code(number, bgra, stride);
}

double moving_picture_psnr(std::uint32_t number, const kit::PixelBuffer& decoded) {
    const int width = decoded.width();
    const int height = decoded.height();
    // The cast comes first so that the product is computed in size_t rather than int.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 4);
    draw_moving_picture(number, picture.data(), width * 4, width, height);
    double squares = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* drawn = picture.data() + static_cast<std::ptrdiff_t>(y) * width * 4;
        const std::uint8_t* luma = decoded.plane(0) + static_cast<std::ptrdiff_t>(y) * decoded.stride(0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = drawn + 4 * x;
            // The bytes are B, G, R, so p[2] is red. The weights add up to 1: black gives 16 and
            // white 16 + 219 = 235. The result is not rounded, so even a perfect 8-bit picture
            // shows a small error.
            const double exact = 16 + 219.0 / 255 * (0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0]);
            const double error = luma[x] - exact;
            squares += error * error;
        }
    }
    const double mse = squares / (static_cast<double>(width) * height);
    // An exact match would divide by zero, so it counts as 99 dB. The peak is 255, not the video
    // range's 219: an error of 1 at every pixel gives about 48.1 dB.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// XShmCreateImage stores the address of segment in the XImage, and later calls find it there. The
// struct therefore lives on the heap, where handing over the unique_ptr does not move it.
struct MovingPicturePainter::Image {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    GC gc = nullptr;
};

std::unique_ptr<MovingPicturePainter> MovingPicturePainter::open(const std::string& xDisplay) {
    Display* display = XOpenDisplay(xDisplay.c_str());
    if (display == nullptr) return nullptr;
    auto image = std::make_unique<Image>();
    const int screen = DefaultScreen(display);
    if (XShmQueryExtension(display)) {
        image->image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                       ZPixmap, nullptr, &image->segment, DisplayWidth(display, screen),
                                       DisplayHeight(display, screen));
    }
    // The drawing code writes four bytes a pixel, so any other layout is refused.
    if (image->image == nullptr || image->image->bits_per_pixel != 32) {
        if (image->image != nullptr) XDestroyImage(image->image);
        XCloseDisplay(display);
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(image->image->bytes_per_line) * image->image->height;
    image->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address =
        image->segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(image->segment.shmid, nullptr, 0);
    // Marked for removal at once, even when shmat failed, so no exit path leaves the segment
    // behind. Linux still lets the X server attach by id while this process stays attached.
    if (image->segment.shmid >= 0)
        shmctl(image->segment.shmid, IPC_RMID, nullptr);  // goes with the last detach
    if (address == reinterpret_cast<void*>(-1)) {
        XDestroyImage(image->image);
        XCloseDisplay(display);
        return nullptr;
    }
    image->segment.shmaddr = image->image->data = static_cast<char*>(address);
    image->segment.readOnly = False;
    XShmAttach(display, &image->segment);
    image->gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    // Waits until the server has handled the attach request.
    XSync(display, False);
    return std::unique_ptr<MovingPicturePainter>(new MovingPicturePainter(display, std::move(image)));
}

MovingPicturePainter::MovingPicturePainter(Display* display, std::unique_ptr<Image> image)
    : display_(display), image_(std::move(image)) {}

MovingPicturePainter::~MovingPicturePainter() {
    XShmDetach(display_, &image_->segment);
    XFreeGC(display_, image_->gc);
    // The server has to finish with the segment before this side unmaps it.
    XSync(display_, False);
    shmdt(image_->segment.shmaddr);
    // The address is no longer mapped, so the image must not hold it when destroyed.
    image_->image->data = nullptr;
    XDestroyImage(image_->image);
    XCloseDisplay(display_);
}

void MovingPicturePainter::paint(std::uint32_t number) {
    XImage& image = *image_->image;
    draw_moving_picture(number, reinterpret_cast<std::uint8_t*>(image.data), image.bytes_per_line,
                        image.width, image.height);
    XShmPutImage(display_, DefaultRootWindow(display_), image_->gc, &image, 0, 0, 0, 0,
                 static_cast<unsigned>(image.width), static_cast<unsigned>(image.height), False);
    // Without this wait the next call could overwrite the shared pixels while the server is still
    // copying them.
    XSync(display_, False);
}

}  // namespace ov::testing

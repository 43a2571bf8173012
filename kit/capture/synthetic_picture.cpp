/*
 * Draws a moving NV12 test picture that depends only on the buffer's size and the tick, so the
 * same tick gives the same picture again. layoutFor places a box and its stripes once per picture;
 * the row functions then paint luma and chroma from that shared layout, background first and
 * details over it.
 */
#include "kit/capture/synthetic_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::kit {

namespace {

constexpr std::uint8_t kBackground = 225;
constexpr std::uint8_t kBand = 190;
constexpr std::uint8_t kBox = 245;
constexpr std::uint8_t kRun = 60;
constexpr std::uint8_t kNeutralChroma = 128;
constexpr std::uint8_t kTintCb = 0x96;
constexpr std::uint8_t kTintCr = 0x64;

struct Layout {
    std::int64_t band;
    std::int64_t boxWidth;
    std::int64_t x;
    std::int64_t y0;
    std::int64_t y1;
    std::int64_t stripeStart;
    std::int64_t stripeEnd;
};

// For 1280 × 720 at tick 30: boxWidth 426, travel 854, x = 210, y0 = 144 + 100 = 244, y1 = 604,
// and stripes from 234 to 612.
Layout layoutFor(std::int64_t w, std::int64_t h, std::int64_t t) {
    Layout l{};
    l.band = w / 8;
    l.boxWidth = w / 3;
    std::int64_t travel = w - l.boxWidth;
    // Keeps the modulo below from dividing by zero.
    if (travel < 2) travel = 1;
    l.x = (t * 7) % travel;
    const std::int64_t swing = h / 6;
    l.y0 = h / 5 +
           static_cast<std::int64_t>(std::sin(static_cast<double>(t) / 30.0) * static_cast<double>(swing));
    l.y1 = l.y0 + h / 2;
    l.stripeStart = l.x + 24;
    l.stripeEnd = l.x + l.boxWidth - 24;
    return l;
}

void fill(std::uint8_t* row, std::int64_t from, std::int64_t to, std::uint8_t value) {
    if (to > from) std::memset(row + from, value, static_cast<std::size_t>(to - from));
}

void drawLumaRow(std::uint8_t* row, std::int64_t r, std::int64_t w, std::int64_t t, const Layout& l) {
    fill(row, 0, w, kBackground);
    fill(row, 0, l.band, kBand);
    if (r < l.y0 || r >= l.y1) return;
    fill(row, l.x, l.x + l.boxWidth, kBox);
    // Nine rows with runs alternate with nine plain ones, and the pattern moves up two rows a tick
    // within the box.
    if (((r - l.y0) + 2 * t) % 18 > 8 || l.stripeStart >= l.stripeEnd) return;
    const std::int64_t q = r / 18;
    std::int64_t c = l.stripeStart;
    do {
        // Runs are 18 to 57 pixels long with gaps of 10. In row 260 of that example q = 14, so the
        // first has (33 + 14) % 40 + 18 = 25 pixels, 234 to 258, and the next starts at 269.
        const std::int64_t length = ((c / 7) + q) % 40 + 18;
        const std::int64_t e = std::min(c + length, l.stripeEnd);
        fill(row, c, e, kRun);
        c = e + 10;
    } while (c < l.stripeEnd);
}

void drawChromaRow(std::uint8_t* row, std::int64_t u, std::int64_t w, const Layout& l) {
    fill(row, 0, w, kNeutralChroma);
    // A chroma row covers two luma rows, so this tints the box's top 40 luma rows: with y0 = 244,
    // u from 122 to 141.
    if (l.y0 > 2 * u || 2 * u >= l.y0 + 40) return;
    const std::int64_t end = std::min(l.x + l.boxWidth, w) - 1;
    // Cb sits on even bytes, so an odd x is rounded down; `end` leaves room for the Cr byte at col
    // + 1.
    for (std::int64_t col = l.x & ~std::int64_t{1}; col < end; col += 2) {
        row[col] = kTintCb;
        row[col + 1] = kTintCr;
    }
}

}  // namespace

void drawSyntheticPicture(const PixelBuffer& buffer, std::int64_t tick) {
    if (!buffer || buffer.format() != PixelFormat::nv12) return;
    const std::int64_t w = buffer.width();
    const std::int64_t h = buffer.height();
    const Layout layout = layoutFor(w, h, tick);
    for (std::int64_t r = 0; r < h; ++r) {
        drawLumaRow(buffer.mutablePlane(0) + r * buffer.stride(0), r, w, tick, layout);
    }
    if (h < 2) return;
    for (std::int64_t u = 0; u < h / 2; ++u) {
        drawChromaRow(buffer.mutablePlane(1) + u * buffer.stride(1), u, w, layout);
    }
}

}  // namespace ov::kit

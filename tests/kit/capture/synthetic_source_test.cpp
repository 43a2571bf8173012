/*
 * Checks the synthetic picture byte by byte, then the source that hands such pictures out as
 * frames. The picture tests draw one tick into an NV12 buffer and probe both sides of the edges of
 * a box that moves over a two-tone background. The source tests redraw the expected tick with the
 * same drawing function and compare rows, so they prove which tick a frame shows, not how it
 * should look.
 */
#include "kit/capture/synthetic_source.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>
#include <utility>
#include <vector>

#include "kit/capture/synthetic_picture.hpp"

namespace ov::kit {
namespace {

using Runs = std::vector<std::pair<int, int>>;  // inclusive column ranges

std::uint8_t luma(const PixelBuffer& b, int row, int col) {
    return b.plane(0)[row * b.stride(0) + col];
}
// NV12 keeps chroma at half height in interleaved pairs, so `row` covers two luma rows and `col`
// is a byte index: luma row 216 is chroma row 108, and bytes 638 and 639 are one pair.
std::uint8_t chroma(const PixelBuffer& b, int row, int col) {
    return b.plane(1)[row * b.stride(1) + col];
}

PixelBuffer drawn(int w, int h, std::int64_t tick) {
    PixelBuffer buffer = PixelBuffer::allocate(PixelFormat::nv12, w, h);
    drawSyntheticPicture(buffer, tick);
    return buffer;
}

// The dark runs of one luma row, as inclusive column ranges.
Runs darkRuns(const PixelBuffer& b, int row) {
    Runs runs;
    for (int c = 0; c < b.width(); ++c) {
        if (luma(b, row, c) != 60) continue;
        // A column next to the last run widens it and a gap starts a new one: 24, 25, 27 give {24,
        // 25}, {27, 27}.
        if (!runs.empty() && runs.back().second == c - 1) {
            runs.back().second = c;
        } else {
            runs.emplace_back(c, c);
        }
    }
    return runs;
}

TEST(SyntheticPicture, FirstFrameAt1080p) {
    const PixelBuffer b = drawn(1920, 1080, 0);
    const Runs expected{{24, 56},   {67, 105},  {116, 161}, {172, 225}, {236, 258}, {269, 296}, {307, 339},
                        {350, 389}, {400, 446}, {457, 511}, {522, 545}, {556, 584}, {595, 615}};
    EXPECT_EQ(darkRuns(b, 216), expected);
    EXPECT_EQ(darkRuns(b, 224), expected);
    for (int r = 225; r <= 233; ++r) EXPECT_TRUE(darkRuns(b, r).empty()) << r;
    // Rows 215 and 756 touch the box from outside, so a box one row too tall fails here.
    for (const int r : {0, 215, 756, 1079}) {
        EXPECT_EQ(luma(b, r, 0), 190) << r;
        EXPECT_EQ(luma(b, r, 239), 190) << r;
        EXPECT_EQ(luma(b, r, 240), 225) << r;
        EXPECT_EQ(luma(b, r, 1919), 225) << r;
    }
    // The box: columns 0..639 of rows 216..755, outside the runs.
    EXPECT_EQ(luma(b, 216, 0), 245);
    EXPECT_EQ(luma(b, 230, 639), 245);
    EXPECT_EQ(luma(b, 755, 300), darkRuns(b, 755).empty() ? 245 : luma(b, 755, 300));
    EXPECT_EQ(luma(b, 230, 640), 225);
    EXPECT_EQ(luma(b, 756, 300), 225);
    // Tint on chroma rows 108..127 over columns 0..639.
    EXPECT_EQ(chroma(b, 107, 0), 128);
    for (const int u : {108, 127}) {
        EXPECT_EQ(chroma(b, u, 0), 0x96) << u;
        EXPECT_EQ(chroma(b, u, 1), 0x64) << u;
        EXPECT_EQ(chroma(b, u, 638), 0x96) << u;
        EXPECT_EQ(chroma(b, u, 639), 0x64) << u;
        EXPECT_EQ(chroma(b, u, 640), 128) << u;
    }
    EXPECT_EQ(chroma(b, 128, 0), 128);
}

TEST(SyntheticPicture, BoxMovesAndBobs) {
    struct Case {
        std::int64_t tick;
        int left;
        int top;
    };
    // Both left edges fit 7 columns per tick over a travel of 1920 - 640 = 1280: 45 * 7 = 315, and
    // 183 * 7 = 1281 wraps to 1.
    const Case cases[] = {{45, 315, 395}, {183, 1, 184}};
    for (const Case& c : cases) {
        const PixelBuffer b = drawn(1920, 1080, c.tick);
        // Row `top` is the box's first row; the row above it is background.
        const int plainRow = c.top + ((18 - (2 * c.tick) % 18) + 9) % 18;  // a row of the box without runs
        EXPECT_EQ(luma(b, c.top - 1, c.left + 300), 225) << c.tick;
        // The runs repeat every 18 rows and shift by 2 per tick; plainRow is where the phase
        // reaches 9, the first row without them. Tick 45: 90 % 18 = 0, so top + 9 = 404. Tick 183:
        // 366 % 18 = 6, so top + 3 = 187.
        EXPECT_EQ(luma(b, plainRow, c.left), 245) << c.tick;
        EXPECT_EQ(luma(b, plainRow, c.left + 639), 245) << c.tick;
        EXPECT_EQ(luma(b, plainRow, c.left + 640), 225) << c.tick;
        // With the box at column 1, the column before it lies in the background's 190 band, not
        // the 225 one.
        if (c.left > 240) {
            EXPECT_EQ(luma(b, plainRow, c.left - 1), 225) << c.tick;
        }
    }
    // At tick 183 the box starts at column 1, and its tint at byte 0.
    const PixelBuffer b = drawn(1920, 1080, 183);
    EXPECT_EQ(chroma(b, 92, 0), 0x96);
    EXPECT_EQ(chroma(b, 92, 1), 0x64);
}

TEST(SyntheticPicture, NarrowBoxHasNoRuns) {
    const PixelBuffer b = drawn(146, 100, 0);  // box width 48
    for (int r = 0; r < 100; ++r) EXPECT_TRUE(darkRuns(b, r).empty()) << r;
    const PixelBuffer two = drawn(64, 2, 0);
    EXPECT_EQ(chroma(two, 0, 63), 128);
}

TEST(SyntheticSource, EvenSizesAndInterval) {
    const SyntheticSource odd(1921, 1081, 30);
    EXPECT_EQ(odd.width(), 1920);
    EXPECT_EQ(odd.height(), 1080);
    EXPECT_EQ(odd.interval(), std::chrono::nanoseconds(33'333'333));
    // The division truncates: 16,666,666.67 would round up to 16,666,667.
    EXPECT_EQ(SyntheticSource(64, 64, 60).interval(), std::chrono::nanoseconds(16'666'666));
}

TEST(SyntheticSource, TimerDeliversSuccessiveTicksFromPooledBuffers) {
    SyntheticSource source(320, 240, 100);
    std::vector<CapturedFrame> frames;
    std::promise<void> enough;
    source.setOnFrame([&](const CapturedFrame& frame) {
        // Frames may still arrive between the sixth and stop(). Returning early leaves the vector
        // alone and keeps set_value from running twice, which would throw.
        if (frames.size() == 6) return;
        frames.push_back(frame);
        if (frames.size() > 3) frames[frames.size() - 4] = {};  // keep at most three buffers alive
        if (frames.size() == 6) enough.set_value();
    });
    source.start();
    ASSERT_EQ(enough.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    source.stop();
    std::set<const std::uint8_t*> memory;
    // Frames four to six emptied entries 0 to 2 as they came in, so only 3, 4 and 5 still hold
    // pixels.
    for (std::size_t i = 3; i < frames.size(); ++i) {
        const CapturedFrame& f = frames[i];
        EXPECT_EQ(f.displayTime, f.arrivalTime);
        // Each frame shows the next tick: compare with a picture drawn here.
        const PixelBuffer expected = drawn(320, 240, static_cast<std::int64_t>(i));
        for (int r = 0; r < 240; r += 7) {
            // Only the 320 picture bytes of a row count; the strides may differ and padding is not
            // part of the picture.
            ASSERT_EQ(std::memcmp(f.pixelBuffer.plane(0) + r * f.pixelBuffer.stride(0),
                                  expected.plane(0) + r * expected.stride(0), 320),
                      0)
                << "frame " << i << " row " << r;
        }
    }
    for (const CapturedFrame& f : frames) {
        if (f.pixelBuffer) memory.insert(f.pixelBuffer.plane(0));
    }
    EXPECT_EQ(memory.size(), 3u);  // the three held frames use different buffers
}

TEST(SyntheticSource, MakeFrameAdvancesTheTick) {
    SyntheticSource source(64, 48, 30);
    const auto first = source.makeFrame();
    auto second = source.makeFrame();
    ASSERT_TRUE(first && second);
    const PixelBuffer tick1 = drawn(64, 48, 1);
    EXPECT_EQ(std::memcmp(second->pixelBuffer.plane(1), tick1.plane(1), 64), 0);
    // `first` is still held, so its memory must not be reused for the second frame.
    EXPECT_FALSE(second->pixelBuffer.sharesPixelsWith(first->pixelBuffer));
}

}  // namespace
}  // namespace ov::kit

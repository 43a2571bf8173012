/*
 * Checks that wrapFrame() turns a decoded frame into a PixelBuffer over the same memory, and that
 * the frame lives exactly as long as that buffer. FFmpeg's reference count serves as the probe: a
 * buffer is writable only while it has a single reference.
 */
#include "kit/codec/av_frame_buffer.hpp"

#include <gtest/gtest.h>

namespace ov::kit {
namespace {

av::Frame frameOf(AVPixelFormat format, int width, int height) {
    av::Frame frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Format and size must be set before this call, which derives the plane layout from them.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

TEST(AvFrameBuffer, WrapsThePlanesWithoutACopy) {
    struct Case {
        AVPixelFormat av;
        PixelFormat format;
    };
    const Case cases[] = {{AV_PIX_FMT_YUV420P, PixelFormat::i420},
                          {AV_PIX_FMT_NV12, PixelFormat::nv12},
                          {AV_PIX_FMT_BGR0, PixelFormat::bgra}};
    for (const Case& c : cases) {
        av::Frame frame = frameOf(c.av, 64, 36);
        // Taken before the move below, which leaves `frame` empty.
        const std::uint8_t* luma = frame->data[0];
        // Another reference to the same pixels tells when the buffer lets go of its frame.
        av::Frame watcher(av_frame_alloc());
        ASSERT_EQ(av_frame_ref(watcher.get(), frame.get()), 0);
        {
            const PixelBuffer buffer = wrapFrame(std::move(frame));
            ASSERT_TRUE(buffer);
            EXPECT_EQ(buffer.format(), c.format);
            EXPECT_EQ(buffer.width(), 64);
            EXPECT_EQ(buffer.height(), 36);
            EXPECT_EQ(buffer.plane(0), luma);
            EXPECT_EQ(av_buffer_is_writable(watcher->buf[0]), 0);  // still shared
        }
        // The watcher now holds the only reference; a leaked frame would keep the count at two.
        EXPECT_EQ(av_buffer_is_writable(watcher->buf[0]), 1);  // the wrapped frame is freed
    }
}

TEST(AvFrameBuffer, RefusesFormatsItCannotDescribe) {
    EXPECT_FALSE(wrapFrame(frameOf(AV_PIX_FMT_YUV444P, 16, 16)));
    EXPECT_FALSE(wrapFrame(nullptr));
}

}  // namespace
}  // namespace ov::kit

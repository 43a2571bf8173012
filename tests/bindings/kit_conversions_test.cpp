/*
 * Checks the conversions between the kit's frames and input and the records the bindings pass to
 * the engine, in both directions. The cases concentrate on where the two sides differ: time units,
 * integer ranges and floating-point width. Each test builds a value, converts it and compares the
 * fields, and the round trips show what survives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/kit_conversions.hpp"

namespace ov::bindings {
namespace {

// The three times differ by 5 and 9 ticks, so a conversion that picked the wrong one could be told
// apart when the tick counts are compared directly.
kit::EncodedFrame encoded(std::uint64_t captureTime) {
    kit::EncodedFrame frame;
    frame.codec = kit::VideoCodec::h264;
    frame.width = 1920;
    frame.height = 1080;
    frame.sequence = 42;
    frame.isKeyframe = true;
    frame.parameterSets = {kit::SharedBytes(Bytes{0x67, 1}), kit::SharedBytes(Bytes{0x68})};
    frame.data = kit::SharedBytes(Bytes{0, 0, 0, 1, 0x65});
    frame.captureTime = captureTime;
    frame.arrivalTime = captureTime + 5;
    frame.encodedTime = captureTime + 9;
    return frame;
}

// A thousand ticks make one microsecond and the rest is cut off, not rounded: 1,234,567,800
// becomes 1,234,567, and 999 becomes 0.
TEST(KitConversions, AnEncodedFrameBecomesAVideoFrameWithItsCaptureTimeInMicroseconds) {
    const struct {
        std::uint64_t captureTicks;
        std::uint64_t captureUs;
    } times[] = {{0, 0}, {1'234'567'800, 1'234'567}, {999, 0}, {1'000, 1}};
    for (const auto& time : times) {
        // Names the tick count in a failure message, since all rows share one expectation.
        SCOPED_TRACE(time.captureTicks);
        EXPECT_EQ(videoFrame(encoded(time.captureTicks)), (VideoFrame{42,
                                                                      true,
                                                                      VideoCodec::h264,
                                                                      1920,
                                                                      1080,
                                                                      {{0x67, 1}, {0x68}},
                                                                      {0, 0, 0, 1, 0x65},
                                                                      time.captureUs}));
    }
}

// The arrival passed in, 555, fills all three times, and the frame's own capture time of 123456
// does not appear in the result.
TEST(KitConversions, AReceivedFrameTakesItsArrivalForAllThreeTimes) {
    const VideoFrame frame{7, false, VideoCodec::hevc, 640, 480, {}, {9, 9}, 123456};
    const kit::EncodedFrame converted = encodedFrame(frame, 555);
    EXPECT_EQ(converted.codec, kit::VideoCodec::hevc);
    EXPECT_EQ(converted.width, 640);
    EXPECT_EQ(converted.height, 480);
    EXPECT_EQ(converted.sequence, 7u);
    EXPECT_FALSE(converted.isKeyframe);
    EXPECT_TRUE(converted.parameterSets.empty());
    EXPECT_EQ(converted.data, kit::SharedBytes(Bytes{9, 9}));
    EXPECT_EQ(converted.captureTime, 555u);
    EXPECT_EQ(converted.arrivalTime, 555u);
    EXPECT_EQ(converted.encodedTime, 555u);
}

// Compares only the fields that must survive the round trip. The times cannot, because the way
// back sets them from the arrival argument, here 1.
TEST(KitConversions, FramesKeepCodecKeyframeAndParameterSetsBothWays) {
    const kit::EncodedFrame original = encoded(0);
    const kit::EncodedFrame back = encodedFrame(videoFrame(original), 1);
    EXPECT_EQ(back.codec, kit::VideoCodec::h264);
    EXPECT_TRUE(back.isKeyframe);
    EXPECT_EQ(back.parameterSets, original.parameterSets);
    EXPECT_EQ(back.data, original.data);
}

// The record's width is unsigned and reaches 4294967295, while the kit's stops at 2147483647. The
// width is held there instead of turning negative, and the height of 2 passes unchanged.
TEST(KitConversions, ASizeBeyondTheKitsRangeIsHeldAtItsLargest) {
    const kit::EncodedFrame converted =
        encodedFrame(VideoFrame{1, true, VideoCodec::h264, 0xFFFFFFFF, 2, {}, {}, 0}, 0);
    EXPECT_EQ(converted.width, 2147483647);
    EXPECT_EQ(converted.height, 2);
}

// The click count is held between 0 and 255, so -3 becomes 0 and 300 becomes 255. Coordinates are
// narrowed to float but not limited: a move to 1.5 stays 1.5.
TEST(KitConversions, RemoteInputBecomesAnInputEvent) {
    using Button = kit::RemoteInput::Button;
    const struct {
        std::string name;
        kit::RemoteInput input;
        InputEvent event;
    } cases[] = {
        {"move", kit::RemoteInput::move(0.1, 1.5), InputEvent::mouseMove(0.1f, 1.5f)},
        {"no clicks", kit::RemoteInput::button(Button::left, true, 0, 0, 0),
         InputEvent::mouseButton(MouseButton::left, true, 0, 0, 0)},
        {"negative clicks", kit::RemoteInput::button(Button::right, false, 0, 0, -3),
         InputEvent::mouseButton(MouseButton::right, false, 0, 0, 0)},
        {"double click", kit::RemoteInput::button(Button::middle, true, 0.5, 0.25, 2),
         InputEvent::mouseButton(MouseButton::middle, true, 0.5f, 0.25f, 2)},
        {"300 clicks", kit::RemoteInput::button(Button::left, true, 0, 0, 300),
         InputEvent::mouseButton(MouseButton::left, true, 0, 0, 255)},
        {"scroll", kit::RemoteInput::scroll(-3.0, 12.5), InputEvent::scroll(-3.0f, 12.5f)},
        {"key", kit::RemoteInput::key(0xE1, true), InputEvent::key(0xE1, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inputEvent(c.input), c.event);
    }
}

// Input loses precision once, on the way to float, and widening adds no further change. 0.1 has no
// exact binary form, so it comes back as the double value of 0.1f, whereas -0.5, 0.25 and 1.5 are
// exact in both types and come back equal.
TEST(KitConversions, AnInputEventBecomesRemoteInputWithItsFloatsWidenedExactly) {
    EXPECT_EQ(remoteInput(inputEvent(kit::RemoteInput::move(0.1, -0.5))),
              kit::RemoteInput::move(static_cast<double>(0.1f), -0.5));
    // Guards the comparison itself: if equality allowed a tolerance, 0.1f widened and 0.1 would
    // count as the same and the exact checks here would prove little.
    EXPECT_NE(remoteInput(InputEvent::mouseMove(0.1f, 0)), kit::RemoteInput::move(0.1, 0));
    EXPECT_EQ(remoteInput(InputEvent::mouseButton(MouseButton::middle, false, 0.25f, 2.0f, 3)),
              kit::RemoteInput::button(kit::RemoteInput::Button::middle, false, 0.25, 2.0, 3));
    EXPECT_EQ(remoteInput(InputEvent::scroll(1.5f, 0)), kit::RemoteInput::scroll(1.5, 0));
    EXPECT_EQ(remoteInput(InputEvent::key(0xE1, true)), kit::RemoteInput::key(0xE1, true));
}

}  // namespace
}  // namespace ov::bindings

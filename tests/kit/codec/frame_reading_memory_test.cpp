// What reading a frame's units costs before the frame is refused, counted
// by this program's own operator new: the decoder's lists of units are the
// only memory of that reading, and they come from there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/quiet_libav.hpp"
#include "tests/support/counted_allocations.hpp"

namespace ov::kit {
namespace {

// A frame of more units than a frame may have is refused as its units are
// read: the reading stops at the first unit past the bound, so a 16 MiB
// frame of one-byte units (over three million of them) costs little beyond
// its own bytes.
TEST(FrameReading, AFrameOfTooManyUnitsIsRefusedWithoutListingThemAll) {
    const auto clip = testing::encodeClip(VideoCodec::hevc, 640, 360, 1);
    testing::DecoderRecorder r;
    ASSERT_EQ(r.decode(clip[0].encoded), std::nullopt);
    constexpr std::size_t kFrameBytes = std::size_t{16} << 20;
    constexpr std::uint8_t kOneByteUnit[] = {0, 0, 0, 1, 0x26};
    const std::uint64_t before = ov::testing::held_bytes.load();
    ov::testing::peak_held_bytes = before;
    {
        std::vector<std::uint8_t> data;
        data.reserve(kFrameBytes);
        while (data.size() + sizeof kOneByteUnit <= kFrameBytes) {
            data.insert(data.end(), std::begin(kOneByteUnit), std::end(kOneByteUnit));
        }
        EncodedFrame frame = clip[0].encoded;
        frame.isKeyframe = false;
        frame.parameterSets.clear();
        frame.data = SharedBytes(std::move(data));
        EXPECT_EQ(r.decode(frame), VideoCodecError::Kind::decode);
    }
    const std::uint64_t rise = ov::testing::peak_held_bytes.load() - before;
    EXPECT_LE(rise, kFrameBytes + (std::uint64_t{1} << 20)) << "the peak rose by " << rise << " bytes";
    EXPECT_EQ(r.decode(clip[0].encoded), std::nullopt);
    EXPECT_EQ(r.frames.size(), 2u);
}

}  // namespace
}  // namespace ov::kit

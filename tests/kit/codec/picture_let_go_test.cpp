// Under the thread sanitizer, a decoded picture that another thread reads
// and lets go draws no report when the decoder, which still holds it as a
// reference, frees it afterwards on its own thread. libavutil orders the two
// through its count of the picture's holders, out of the sanitizer's sight;
// here a relaxed flag, which orders nothing for it, stands for whatever tells
// the decoder's thread that the reader is done. The sanitizer's report fails
// the test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

std::uint64_t lumaSum(const PixelBuffer& picture) {
    std::uint64_t sum = 0;
    for (int row = 0; row < picture.height(); ++row) {
        const std::uint8_t* line = picture.plane(0) + row * picture.stride(0);
        for (int column = 0; column < picture.width(); ++column) sum += line[column];
    }
    return sum;
}

TEST(DecodedPicture, ReadAndLetGoOnAnotherThreadBeforeTheDecoderFreesIt) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the thread sanitizer needs to be told";
#endif
    const auto clip = testing::encodeClip(VideoCodec::h264, 320, 192, 1);
    std::atomic<bool> letGo{false};
    std::uint64_t readSum = 0;
    std::optional<testing::DecoderRecorder> recorder(std::in_place);
    ASSERT_EQ(recorder->decode(clip[0].encoded), std::nullopt);
    ASSERT_EQ(recorder->frames.size(), 1u);
    std::thread reader([picture = std::move(recorder->frames[0].pixelBuffer), &letGo, &readSum]() mutable {
        readSum = lumaSum(picture);
        picture = {};
        letGo.store(true, std::memory_order_relaxed);
    });
    recorder->frames.clear();
    while (!letGo.load(std::memory_order_relaxed)) std::this_thread::yield();
    // The decoder lets go of its reference, the last one, and frees the picture.
    recorder.reset();
    reader.join();
    EXPECT_GT(readSum, 0u) << "the reader saw the picture";
}

}  // namespace
}  // namespace ov::kit

/*
 * Checks the value types that carry a frame, from clock stamps and codec names to encoded bytes
 * and pixel memory. The tests share no state and can run in any order. The pixel buffer tests
 * cover both ways to get one, allocate() with its own aligned planes and wrap() around memory that
 * belongs to someone else. In both, a refusal shows as a buffer that tests false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/frames/frame_records.hpp"
#include "kit/frames/host_clock.hpp"

namespace ov::kit {
namespace {

TEST(HostClock, MillisecondsAreNeverNegative) {
    struct Case {
        std::uint64_t from;
        std::uint64_t to;
        double ms;
    };
    // An end before its start gives 0, where a plain unsigned difference would wrap to a huge
    // number. The last case needs the subtraction done on integers: doubles near UINT64_MAX are
    // 2048 apart, so converting each stamp first would give 0.999424 instead of 1.0.
    const Case cases[] = {
        {7, 7, 0.0},         {5, 3, 0.0}, {0, 2'500'000, 2.5},
        {1'000'000, 0, 0.0}, {0, 0, 0.0}, {UINT64_MAX - 1'000'000, UINT64_MAX, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(HostClock::milliseconds(c.from, c.to), c.ms) << c.from << "→" << c.to;
}

TEST(HostClock, FollowsTheMonotonicClock) {
    const std::uint64_t a = HostClock::now();
    // Read between two now() calls, so both comparisons below hold only if now() uses this same
    // clock and counts in nanoseconds.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t b = HostClock::now();
    const std::uint64_t mono = static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + ts.tv_nsec;
    EXPECT_LE(a, mono);
    EXPECT_LE(mono, b);
}

TEST(VideoCodec, RawValuesRoundTripAndNothingElseConverts) {
    // The order of the list is part of what is checked: HEVC comes first.
    EXPECT_EQ(kAllVideoCodecs[0], VideoCodec::hevc);
    EXPECT_EQ(kAllVideoCodecs[1], VideoCodec::h264);
    for (const VideoCodec codec : kAllVideoCodecs) EXPECT_EQ(videoCodecFromRawValue(rawValue(codec)), codec);
    EXPECT_EQ(rawValue(VideoCodec::hevc), "hevc");
    EXPECT_EQ(rawValue(VideoCodec::h264), "h264");
    EXPECT_EQ(displayName(VideoCodec::hevc), "HEVC (H.265)");
    EXPECT_EQ(displayName(VideoCodec::h264), "H.264");
    // Matching is exact. Upper case, another name for the same codec or a trailing space is enough
    // to fail.
    for (const char* other : {"HEVC", "H264", "h265", "avc", "", "hevc "}) {
        EXPECT_FALSE(videoCodecFromRawValue(other)) << other;
    }
}

TEST(EncodedFrame, ByteCountAddsParameterSetsOnce) {
    EncodedFrame frame;
    EXPECT_EQ(frame.byteCount(), 0u);
    frame.data = SharedBytes(std::vector<std::uint8_t>(1000));
    EXPECT_EQ(frame.byteCount(), 1000u);
    frame.isKeyframe = true;
    frame.parameterSets = {SharedBytes(std::vector<std::uint8_t>(24)),
                           SharedBytes(std::vector<std::uint8_t>(40)),
                           SharedBytes(std::vector<std::uint8_t>(7))};
    // 1000 bytes of data plus parameter sets of 24, 40 and 7 bytes.
    EXPECT_EQ(frame.byteCount(), 1071u);
}

TEST(EncodedFrame, CopiesShareTheirBytes) {
    EncodedFrame frame;
    frame.data = SharedBytes(std::vector<std::uint8_t>{1, 2, 3});
    const EncodedFrame copy = frame;
    // Equal addresses prove that the copy shares the bytes. The next check compares with a
    // separately built value, so == must look at the content and not at the address.
    EXPECT_EQ(copy.data.data(), frame.data.data());
    EXPECT_EQ(copy.data, SharedBytes(std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PixelBuffer, AllocatesEveryPlaneOfItsFormat) {
    struct Case {
        PixelFormat format;
        int width;
        int height;
        std::vector<std::pair<int, int>> planes;  // row bytes, rows
    };
    // Row bytes exclude stride padding. BGRA takes 1920 × 4 = 7680; an NV12 chroma row holds 960
    // interleaved Cb, Cr pairs, so 1920 again; the odd I420 size rounds its chroma up, 1921 to 961
    // and 1081 to 541.
    const Case cases[] = {
        {PixelFormat::bgra, 1920, 1080, {{7680, 1080}}},
        {PixelFormat::nv12, 1920, 1080, {{1920, 1080}, {1920, 540}}},
        {PixelFormat::i420, 1921, 1081, {{1921, 1081}, {961, 541}, {961, 541}}},
    };
    for (const Case& c : cases) {
        const PixelBuffer buffer = PixelBuffer::allocate(c.format, c.width, c.height);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer.planeCount(), static_cast<int>(c.planes.size()));
        for (int p = 0; p < buffer.planeCount(); ++p) {
            EXPECT_EQ(buffer.planeRowBytes(p), c.planes[p].first);
            EXPECT_EQ(buffer.planeHeight(p), c.planes[p].second);
            EXPECT_GE(buffer.stride(p), buffer.planeRowBytes(p));
            // Rows are spaced in multiples of 64 bytes, so the 1921-byte I420 luma row needs a
            // stride of at least 1984. Code that walks the rows must step by stride(), not by
            // planeRowBytes().
            EXPECT_EQ(buffer.stride(p) % 64, 0);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.plane(p)) % 64, 0u);
            // Every row of every plane is writable (the sanitizers check the bounds).
            for (int row = 0; row < buffer.planeHeight(p); ++row) {
                std::memset(buffer.mutablePlane(p) + row * buffer.stride(p), p + 1, buffer.planeRowBytes(p));
            }
        }
    }
}

TEST(PixelBuffer, RefusesSizesWithoutPixels) {
    EXPECT_FALSE(PixelBuffer::allocate(PixelFormat::nv12, 0, 1080));
    EXPECT_FALSE(PixelBuffer::allocate(PixelFormat::bgra, 64, -2));
    EXPECT_FALSE(PixelBuffer{});
}

TEST(PixelBuffer, WrapsForeignMemoryAndKeepsItsOwnerAlive) {
    auto memory = std::make_shared<std::vector<std::uint8_t>>(64 * 4 * 2);
    // Observes the vector without keeping it alive, so expired() tells when the last owner has
    // gone.
    std::weak_ptr<std::vector<std::uint8_t>> watch = memory;
    // The address has to be taken before wrap() is called, because `memory` is null once it has
    // been moved from.
    const PlaneMemory plane{memory->data(), 64 * 4};
    PixelBuffer copy;
    {
        const PixelBuffer buffer =
            PixelBuffer::wrap(PixelFormat::bgra, 64, 2, {&plane, 1}, std::move(memory));
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer.plane(0), plane.data);  // no copy
        copy = buffer;
        EXPECT_TRUE(copy.sharesPixelsWith(buffer));
    }
    // `buffer` has left its scope and `memory` was moved from, so `copy` is the one remaining
    // owner. Clearing it must release the vector.
    EXPECT_FALSE(watch.expired());
    copy = PixelBuffer{};
    EXPECT_TRUE(watch.expired());
}

TEST(PixelBuffer, WrapRefusesPlanesThatDoNotFit) {
    std::vector<std::uint8_t> memory(4096);
    const PlaneMemory one{memory.data(), 64};
    const PlaneMemory two[] = {{memory.data(), 64}, {memory.data() + 2048, 64}};
    const PlaneMemory shortStride{memory.data(), 63};
    const PlaneMemory none{nullptr, 64};
    EXPECT_FALSE(PixelBuffer::wrap(PixelFormat::nv12, 64, 16, {&one, 1}, nullptr));          // too few planes
    EXPECT_FALSE(PixelBuffer::wrap(PixelFormat::bgra, 64, 16, two, nullptr));                // too many
    EXPECT_FALSE(PixelBuffer::wrap(PixelFormat::bgra, 16, 16, {&shortStride, 1}, nullptr));  // 16 × 4 > 63
    EXPECT_FALSE(PixelBuffer::wrap(PixelFormat::bgra, 16, 16, {&none, 1}, nullptr));
    // The same two planes that BGRA refused are accepted here, as NV12 needs 64 × 16 luma and 64 ×
    // 8 chroma bytes. The null owner is no obstacle either, so the refusals above come from the
    // planes; with no owner, the caller has to keep the memory alive.
    EXPECT_TRUE(PixelBuffer::wrap(PixelFormat::nv12, 64, 16, two, nullptr));
}

}  // namespace
}  // namespace ov::kit

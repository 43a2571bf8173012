#include "kit/frames/pixel_buffer_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace ov::kit {
namespace {

TEST(PixelBufferPool, ReusesABufferOnlyOnceItsLastCopyHasGone) {
    PixelBufferPool pool(PixelFormat::nv12, 64, 32, 2);
    PixelBuffer first = pool.acquire();
    ASSERT_TRUE(first);
    const std::uint8_t* firstPixels = first.plane(0);
    PixelBuffer copy = first;
    first = {};
    PixelBuffer second = pool.acquire();  // a copy of the first still holds it
    ASSERT_TRUE(second);
    EXPECT_NE(second.plane(0), firstPixels);
    copy = {};
    const PixelBuffer third = pool.acquire();
    ASSERT_TRUE(third);
    EXPECT_EQ(third.plane(0), firstPixels);
    EXPECT_EQ(third.width(), 64);
    EXPECT_EQ(third.height(), 32);
    EXPECT_EQ(third.format(), PixelFormat::nv12);
}

TEST(PixelBufferPool, KeepsOnlyItsNumberOfBuffers) {
    PixelBufferPool pool(PixelFormat::bgra, 16, 16, 1);
    PixelBuffer kept = pool.acquire();
    PixelBuffer extra = pool.acquire();  // all kept buffers are held: a new one, not kept
    ASSERT_TRUE(kept && extra);
    const std::uint8_t* keptPixels = kept.plane(0);
    kept = {};
    extra = {};
    EXPECT_EQ(pool.acquire().plane(0), keptPixels);
}

TEST(PixelBufferPool, OutlivedByTheBuffersItHandedOut) {
    PixelBuffer held;
    {
        PixelBufferPool pool(PixelFormat::bgra, 16, 16);
        held = pool.acquire();
    }
    ASSERT_TRUE(held);
    std::memset(held.mutablePlane(0), 0x5a, held.planeRowBytes(0));  // the sanitizers check the memory
    EXPECT_EQ(held.plane(0)[0], 0x5a);
}

// A reader on another thread lets go of each picture after reading it, and
// the pool hands the buffer back to the writer for the next picture. The
// writer waits for the reader through a relaxed counter, which orders
// nothing, so only the pool's hand-back orders the reads before the
// rewrite; the thread sanitizer reports a reuse it cannot see ordered so.
TEST(PixelBufferPool, AReaderOnAnotherThreadIsDoneBeforeItsBufferIsRewritten) {
    constexpr int kPictures = 200;
    PixelBufferPool pool(PixelFormat::bgra, 32, 8, 2);
    std::vector<PixelBuffer> sent(kPictures);  // never reused: the pictures go out through them
    std::atomic<int> published{0};
    std::atomic<int> read{0};
    int torn = 0;
    std::thread reader([&] {
        for (int picture = 0; picture < kPictures; ++picture) {
            while (published.load(std::memory_order_acquire) <= picture) std::this_thread::yield();
            if (const PixelBuffer buffer = std::move(sent[picture])) {
                const std::uint8_t* row = buffer.plane(0);
                for (int i = 1; i < buffer.planeRowBytes(0); ++i) {
                    if (row[i] != row[0]) ++torn;
                }
            }
            read.store(picture + 1, std::memory_order_relaxed);
        }
    });
    std::set<const std::uint8_t*> memory;
    for (int picture = 0; picture < kPictures; ++picture) {
        while (read.load(std::memory_order_relaxed) < picture) std::this_thread::yield();
        PixelBuffer buffer = pool.acquire();
        EXPECT_TRUE(buffer);
        if (buffer) {
            memory.insert(buffer.plane(0));
            std::memset(buffer.mutablePlane(0), picture & 0xff, buffer.planeRowBytes(0));
        }
        sent[picture] = std::move(buffer);
        published.store(picture + 1, std::memory_order_release);
    }
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(memory.size(), 1u);  // each picture reused the buffer the reader had let go of
}

}  // namespace
}  // namespace ov::kit

/*
 * Checks the handling of key material: comparison covers the whole key, moving wipes the source,
 * and printing shows none of the bytes.
 */
#include "proto/crypto/secret_bytes.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace ov::proto {
namespace {

// Sets only the two outermost bytes, so a comparison that misses either end is noticed.
SecretKey key_with(std::uint8_t first, std::uint8_t last) {
    std::array<std::uint8_t, 32> bytes{};
    bytes.front() = first;
    bytes.back() = last;
    return SecretKey(bytes);
}

TEST(SecretBytes, EqualityLooksAtEveryByte) {
    EXPECT_EQ(key_with(1, 2), key_with(1, 2));
    EXPECT_FALSE(key_with(1, 2) == key_with(1, 3));
    EXPECT_FALSE(key_with(1, 2) == key_with(0, 2));
}

TEST(SecretBytes, MovingLeavesZerosBehind) {
    SecretKey source = key_with(0xaa, 0xbb);
    SecretKey moved = std::move(source);
    // A default-made key is all zeros, so equality with it proves the wipe.
    EXPECT_EQ(source, SecretKey());  // NOLINT(bugprone-use-after-move): the wipe is what is tested
    EXPECT_EQ(moved, key_with(0xaa, 0xbb));

    SecretKey assigned;
    // Assignment has its own code path, apart from construction, and must wipe too.
    assigned = std::move(moved);
    EXPECT_EQ(moved, SecretKey());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(assigned, key_with(0xaa, 0xbb));
}

TEST(SecretBytes, DebugFormShowsNoBytes) {
    std::ostringstream out;
    out << key_with(0x41, 0x42);
    EXPECT_EQ(out.str(), "<redacted>");
}

}  // namespace
}  // namespace ov::proto

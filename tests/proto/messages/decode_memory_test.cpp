// Counts read from the wire never cause large allocations, a decoded message
// never holds much more memory than its frame, and a frame read costs little
// more than its body, counted by this program's replaced allocation
// functions: the largest request, the bytes allocated and the peak of the
// bytes held.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "proto/framing/frame.hpp"
#include "proto/messages/codec.hpp"
#include "testing/streams/run_to_completion.hpp"
#include "tests/support/counted_allocations.hpp"

namespace ov::proto {
namespace {

using ov::testing::allocated_bytes;
using ov::testing::held_bytes;
using ov::testing::largest_allocation;
using ov::testing::peak_held_bytes;

constexpr std::string_view over_bound = "Deserialization error: a field is longer than its bound";
constexpr std::string_view end_of_input = "Hit the end of buffer, expected more data";

TEST(DecodeMemory, ForgedCountsEndWithoutLargeAllocations) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string_view refusal;
    };
    // A count of 1,000,000 is the varint 0xC0 0x84 0x3D; 5000 is 0x88 0x27.
    const Case cases[] = {
        {"list of resolutions, 1,000,000 announced", {0x15, 0x00, 0xC0, 0x84, 0x3D, 0x01, 0x02, 0x03}, over_bound},
        {"list of listing entries, 2^64-1 announced",
         {0x0D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         over_bound},
        {"list of listing entries, 5000 announced", {0x0D, 0x00, 0x00, 0x88, 0x27, 0x00, 0x00}, end_of_input},
        {"nested list of parameter sets, 1,000,000 announced",
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x84, 0x3D, 0x00, 0x00},
         over_bound},
        {"byte string of 1,000,000 bytes announced", {0x14, 0x00, 0xC0, 0x84, 0x3D, 0x01, 0x02, 0x03}, over_bound},
        {"text of 1,000,000 bytes announced", {0x05, 0xC0, 0x84, 0x3D, 0x61, 0x62, 0x63}, end_of_input},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        largest_allocation = 0;
        const auto decoded = decode<HostToViewer>(c.bytes);
        const std::size_t largest = largest_allocation;
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().text(), c.refusal);
        EXPECT_LT(largest, 4096u);
    }
}

TEST(DecodeMemory, ACountPastItsBoundIsRefusedBeforeAnythingIsReserved) {
    // Screen sizes with 300,000 entries announced and 300,000 bytes behind the count.
    Bytes bytes = {0x15, 0x00, 0xE0, 0xA7, 0x12};
    bytes.resize(bytes.size() + 300'000, 0x00);
    largest_allocation = 0;
    const auto decoded = decode<HostToViewer>(bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().text(), over_bound);
    EXPECT_LT(largest_allocation.load(), 4096u);
}

// A frame of the largest size whose body is the message head followed by a
// list count and `count` copies of `element`.
Bytes hostile_frame(Bytes head, const Bytes& element) {
    const std::size_t count = (max_frame_body - head.size() - 10) / element.size();
    for (std::uint64_t rest = count;; rest >>= 7) {
        head.push_back(static_cast<std::uint8_t>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0)));
        if (rest <= 0x7F) break;
    }
    head.reserve(max_frame_body);
    for (std::size_t i = 0; i < count; ++i) head.insert(head.end(), element.begin(), element.end());
    return head;
}

// Every list past its bound is refused as its count is read, whatever follows.
TEST(DecodeMemory, AHostileFrameIsRefusedHoldingAtMostFourTimesItsSize) {
    struct Case {
        const char* name;
        Bytes head;
        Bytes element;
    };
    const Case cases[] = {
        {"video frame full of empty parameter sets", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00}},
        {"video frame full of one-byte parameter sets", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x01, 0xAA}},
        {"listing full of empty entries", {0x0D, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
        {"display list full of empty displays", {0x03}, {0x00, 0x00, 0x00, 0x00}},
        {"resolution list full of zero sizes", {0x15, 0x00}, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = hostile_frame(c.head, c.element);
        const std::size_t before = held_bytes;
        peak_held_bytes = before;
        const auto decoded = decode<HostToViewer>(frame);
        const std::size_t growth = peak_held_bytes - before;
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().text(), over_bound);
        EXPECT_LE(growth, 4 * frame.size());
    }
}

TEST(DecodeMemory, TheLargestLegitimateListingStillDecodes) {
    // 5000 entries (the host's cap) with one-letter names: about 14 times
    // their wire size in memory, within the allowance for small messages.
    to_viewer::Listing listing{7, "carpeta", {}, std::nullopt};
    listing.entries.assign(5000, RemoteEntry{"a", false, 0, 0});
    const auto decoded = decode<HostToViewer>(encode(HostToViewer(listing)));
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(std::get<to_viewer::Listing>(*decoded).entries.size(), 5000u);
}

// Yields prepared bytes and then ends, allocating nothing while it is read.
class PreparedStream final : public RecvStream {
public:
    explicit PreparedStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    asio::awaitable<Result<bool>> read_exact(std::span<std::uint8_t> out) override {
        if (bytes_.size() < out.size()) co_return false;
        std::copy_n(bytes_.begin(), out.size(), out.begin());
        bytes_ = bytes_.subspan(out.size());
        co_return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// A length prefix announcing `announced` bytes, then `sent` bytes of body.
Bytes frame_announcing(std::uint32_t announced, std::size_t sent) {
    Bytes bytes(frame_header_size + sent);
    for (std::size_t i = 0; i < frame_header_size; ++i)
        bytes[i] = static_cast<std::uint8_t>(announced >> (8 * i));
    for (std::size_t i = frame_header_size; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    return bytes;
}

// What reading one frame from `bytes` cost, with the frame read.
struct FrameReadCost {
    Result<std::optional<Bytes>> frame;
    std::size_t allocated;
    std::size_t peak_growth;
};

FrameReadCost read_counting(std::span<const std::uint8_t> bytes, std::size_t lead) {
    PreparedStream stream(bytes);
    const std::size_t allocated_before = allocated_bytes;
    const std::size_t held_before = held_bytes;
    peak_held_bytes = held_before;
    auto frame = ov::testing::run_to_completion(stream.read_frame(lead));
    return {std::move(frame), allocated_bytes - allocated_before, peak_held_bytes - held_before};
}

// A large body costs at most half its size again while it is read, and the
// frame read keeps no room beyond its size, whether its length falls on a
// step of the body's growth or between two.
TEST(FrameMemory, ALargeBodyCostsAtMostHalfItsSizeAgainAndKeepsNoSpareRoom) {
    for (const std::size_t length :
         {first_body_room + 1, std::size_t{200'000}, std::size_t{3 * 1024 * 1024 + 1},
          std::size_t{4 * 1024 * 1024}, max_frame_body}) {
        for (const std::size_t lead : {std::size_t{0}, frame_header_size}) {
            SCOPED_TRACE(::testing::Message() << length << " bytes after " << lead);
            const Bytes bytes = frame_announcing(static_cast<std::uint32_t>(length), length);
            FrameReadCost cost = read_counting(bytes, lead);
            ASSERT_TRUE(cost.frame.ok() && *cost.frame);
            const Bytes& frame = **cost.frame;
            ASSERT_EQ(frame.size(), lead + length);
            EXPECT_TRUE(std::equal(frame.begin() + static_cast<std::ptrdiff_t>(lead), frame.end(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(frame_header_size)));
            EXPECT_EQ(frame.capacity(), frame.size());
            const std::size_t allowance = length + length / 2 + 2 * first_body_room;
            EXPECT_LE(cost.allocated, allowance);
            EXPECT_LE(cost.peak_growth, allowance);
        }
    }
}

// A peer that announces the largest length and sends little makes the reader
// hold no more than a few times what it sent.
TEST(FrameMemory, ALengthNeverFilledCostsAFewTimesWhatArrived) {
    for (const std::size_t sent :
         {std::size_t{0}, std::size_t{1000}, std::size_t{200'000}, std::size_t{3'000'000}}) {
        SCOPED_TRACE(::testing::Message() << sent << " bytes sent");
        const Bytes bytes = frame_announcing(static_cast<std::uint32_t>(max_frame_body), sent);
        FrameReadCost cost = read_counting(bytes, 0);
        ASSERT_FALSE(cost.frame.ok());
        EXPECT_EQ(cost.frame.error().text(), "read message body: stream ended early");
        EXPECT_LE(cost.peak_growth, 3 * sent + 2 * first_body_room);
    }
}

}  // namespace
}  // namespace ov::proto

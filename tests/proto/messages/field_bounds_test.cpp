// Paths, names and display lists past their bounds are refused as a message
// is decoded, in both directions; at their bounds they decode as sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "proto/messages/bounds.hpp"
#include "proto/messages/codec.hpp"

namespace ov::proto {
namespace {

constexpr std::string_view over_bound_text = "Deserialization error: a field is longer than its bound";

using PeerMessage = std::variant<ViewerToHost, HostToViewer>;

// Encodes `message` and decodes it again as its family; the decode's error
// text, or "" when it gave back the message sent.
std::string round_trip_fault(const PeerMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            const Bytes bytes = encode(m);
            Result<M> decoded = decode<M>(bytes);
            if (!decoded.ok()) return decoded.error().text();
            return *decoded == m ? "" : "decoded differently";
        },
        message);
}

std::vector<DisplayInfo> numbered_displays(std::size_t count, std::size_t name_bytes = 8) {
    std::vector<DisplayInfo> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({static_cast<std::uint32_t>(i), std::string(name_bytes, 'd'), 1920, 1080});
    return out;
}

TEST(FieldBounds, EveryPathNameAndDisplayListDecodesAtItsBoundAndIsRefusedPastIt) {
    namespace in = to_host;
    namespace out = to_viewer;
    struct Case {
        const char* field;
        std::size_t bound;
        // The message with the field `length` long.
        std::function<PeerMessage(std::size_t length)> make;
    };
    const auto text = [](std::size_t length) { return std::string(length, 'n'); };
    // Names of four bytes a character, as a script outside Latin has them.
    const auto wide_text = [](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length / 4; ++i) s += "\xF0\x9F\x93\x81";
        return s + std::string(length % 4, 'n');
    };
    const Case cases[] = {
        {"Browse.path", max_path_bytes,
         [&](std::size_t n) {
             return in::Browse{7, text(n)};
         }},
        {"Download.path", max_path_bytes,
         [&](std::size_t n) {
             return in::Download{7, text(n)};
         }},
        {"FileOffer.name", max_name_bytes,
         [&](std::size_t n) {
             return in::FileOffer{1, wide_text(n), 5, 0, 1};
         }},
        {"Listing.path", max_path_bytes,
         [&](std::size_t n) {
             return out::Listing{3, text(n), {{"a", false, 1, 0}}, std::nullopt};
         }},
        {"Listing entry name", max_name_bytes,
         [&](std::size_t n) {
             return out::Listing{3, "docs", {{"a", false, 1, 0}, {wide_text(n), true, 0, 9}}, std::nullopt};
         }},
        {"DisplayInfo.name", max_name_bytes,
         [&](std::size_t n) {
             return out::Displays{{{1, text(n), 1920, 1080}}, 1};
         }},
        {"Displays.displays", max_displays,
         [&](std::size_t n) {
             return out::Displays{numbered_displays(n), 0};
         }},
        {"SharedRoot.name", max_name_bytes, [&](std::size_t n) { return out::SharedRoot{wide_text(n)}; }},
        {"FileSaved.name", max_name_bytes,
         [&](std::size_t n) {
             return out::FileSaved{2, text(n)};
         }},
        {"DownloadStart.name", max_name_bytes,
         [&](std::size_t n) {
             return out::DownloadStart{2, text(n), 10};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(round_trip_fault(c.make(c.bound)), "");
        EXPECT_EQ(round_trip_fault(c.make(c.bound + 1)), over_bound_text);
    }
}

TEST(FieldBounds, TheLengthIsJudgedBeforeTheBytesItAnnounces) {
    // A path announced as 1 MiB long, of which only a few bytes came: refused
    // for its length, not for the missing bytes, so nothing waits for them.
    Bytes bytes = encode(ViewerToHost(to_host::Browse{7, "abc"}));
    ASSERT_EQ(bytes.size(), 6u);  // tag, req, length 3, "abc"
    bytes.resize(2);
    for (std::uint8_t b : {0x80, 0x80, 0x40}) bytes.push_back(b);  // 1 MiB
    Result<ViewerToHost> decoded = decode<ViewerToHost>(bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().text(), over_bound_text);
}

TEST(FieldBounds, TextsOfOtherFieldsAreBoundOnlyByTheirFrame) {
    const std::string long_text(max_path_bytes * 4, 't');
    EXPECT_EQ(round_trip_fault(ViewerToHost(to_host::Clipboard{long_text})), "");
    EXPECT_EQ(round_trip_fault(HostToViewer(to_viewer::Closed{long_text})), "");
    EXPECT_EQ(round_trip_fault(HostToViewer(to_viewer::Listing{1, "", {}, long_text})), "");
}

}  // namespace
}  // namespace ov::proto

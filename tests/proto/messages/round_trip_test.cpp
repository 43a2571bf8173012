// Every variant of every family survives encoding and decoding, with its tag
// in front, and decodes the same with bytes after its last field.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "proto/messages/codec.hpp"
#include "proto/messages/traits.hpp"

namespace ov::proto {
namespace {

// A value of T in which every field is at its largest: integers at their
// maximum, lists of two, optionals present, enums at their last value. This
// drives every varint to its widest form.
template <class T>
T largest() {
    if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        return std::numeric_limits<T>::max();
    } else if constexpr (std::is_same_v<T, float>) {
        return -1234.5678f;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "\xC3\xB1"
               "and\xC3\xBA \xE2\x9C\x93 \xF0\x9F\x98\x80";
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return {0x00, 0xFF, 0x80, 0x7F};
    } else if constexpr (wire::is_byte_array<T>::value) {
        T out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0xF0 - i);
        return out;
    } else if constexpr (wire::is_vector<T>::value) {
        return {largest<typename T::value_type>(), largest<typename T::value_type>()};
    } else if constexpr (wire::is_optional<T>::value) {
        return largest<typename T::value_type>();
    } else if constexpr (wire::is_variant<T>::value) {
        return largest<std::variant_alternative_t<std::variant_size_v<T> - 1, T>>();
    } else if constexpr (wire::Enum<T>) {
        return static_cast<T>(wire::enum_count<T>() - 1);
    } else if constexpr (wire::Record<T>) {
        T out;
        wire::for_each_field(out, [](std::string_view, auto& field) {
            field = largest<std::remove_cvref_t<decltype(field)>>();
        });
        return out;
    } else if constexpr (std::is_same_v<T, SocketAddr>) {
        return SocketAddr(asio::ip::make_address("2001:db8::ff"), 65535);
    }
}

// Every value of a family: each variant once with default fields and once at its largest.
template <class M>
std::vector<M> samples() {
    std::vector<M> out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (out.push_back(M{std::in_place_index<I>}), ...);
        (out.push_back(M{std::in_place_index<I>, largest<std::variant_alternative_t<I, M>>()}), ...);
    }
    (std::make_index_sequence<std::variant_size_v<M>>{});
    return out;
}

template <class M>
void expect_round_trips(const M& message) {
    SCOPED_TRACE(testing::PrintToString(message));
    const auto bytes = encode(message);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], message.index()) << "the tag is the variant's position";

    const auto decoded = decode<M>(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(*decoded, message);

    // The decoder stops after the last field: what follows it, a byte of any
    // value or a whole further message, is ignored without error.
    const Bytes extras[] = {{0x00}, {0xFF}, {0x80, 0x80}, bytes, Bytes(70'000, 0x01)};
    for (const Bytes& extra : extras) {
        Bytes longer = bytes;
        longer.insert(longer.end(), extra.begin(), extra.end());
        const auto extended = decode<M>(longer);
        ASSERT_TRUE(extended.ok()) << extra.size()
                                   << " bytes after the last field: " << extended.error().text();
        EXPECT_EQ(*extended, message) << extra.size() << " bytes after the last field";
    }

    // No field can end early: every shorter body runs out of input.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto cut = decode<M>(std::span(bytes).first(length));
        ASSERT_FALSE(cut.ok()) << "decoded from the first " << length << " bytes";
        EXPECT_EQ(cut.error().text(), "Hit the end of buffer, expected more data");
    }
}

template <class M>
class EveryVariant : public testing::Test {};
using Families = testing::Types<ClientToServer, ServerToClient, ViewerToHost, HostToViewer>;
TYPED_TEST_SUITE(EveryVariant, Families);

TYPED_TEST(EveryVariant, RoundTripsNeedsEveryByteAndIgnoresWhatFollows) {
    for (const auto& message : samples<TypeParam>()) expect_round_trips(message);
}

TEST(InputEvents, EveryKindRoundTrips) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (expect_round_trips(ViewerToHost{to_host::Input{
             InputEvent{std::in_place_index<I>, largest<std::variant_alternative_t<I, InputEvent>>()}}}),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<InputEvent>>{});
}

// The wire tags of each family, in order.
TEST(MessageTags, FollowTheDeclaredOrder) {
    const auto names = []<class M>(std::type_identity<M>) {
        std::vector<std::string> out;
        for (const auto& message : samples<M>()) {
            if (out.size() == std::variant_size_v<M>) break;
            const auto debug = debug_string(message);
            out.push_back(debug.substr(0, debug.find(' ')));
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(std::type_identity<ClientToServer>{}),
              (V{"Register", "Connect", "Accept", "Reject", "RelayRequest", "JoinRelay", "Ping", "Ready",
                 "WakeRequest"}));
    EXPECT_EQ(names(std::type_identity<ServerToClient>{}),
              (V{"Registered", "Welcome", "Incoming", "PeerInfo", "StartRelay", "Error", "Pong", "Wake",
                 "WakeSent"}));
    EXPECT_EQ(names(std::type_identity<ViewerToHost>{}),
              (V{"Hello", "KeyframeRequest", "Ping", "Input", "Clipboard", "SelectDisplay", "Close",
                 "FileOffer", "FileChunk", "FileEnd", "FileCancel", "SetResolution", "Browse", "Download",
                 "DownloadAck", "DownloadCancel", "SetAudio"}));
    EXPECT_EQ(names(std::type_identity<HostToViewer>{}),
              (V{"HostKey",        "Frame",        "Echo",          "Displays",
                 "ControlAllowed", "Clipboard",    "Closed",        "FileLimits",
                 "FileAck",        "FileSaved",    "FileFailed",    "ResolutionAllowed",
                 "SharedRoot",     "Listing",      "DownloadStart", "DownloadChunk",
                 "DownloadEnd",    "DownloadDone", "AudioAllowed",  "AudioState",
                 "AudioPacket",    "Resolutions"}));
}

}  // namespace
}  // namespace ov::proto

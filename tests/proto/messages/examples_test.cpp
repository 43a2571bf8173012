// Every byte-exact example of the wire form, and every way a decode is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/messages/codec.hpp"

namespace ov::proto {
namespace {

using AnyMessage = std::variant<ClientToServer, ServerToClient, ViewerToHost, HostToViewer>;
using Decoder = Result<AnyMessage> (*)(std::span<const std::uint8_t>);

// Hides the family M behind a signature that is the same for all four families, so a plain Decoder
// pointer can stand for any of them in the table.
template <class M>
Result<AnyMessage> decode_any(std::span<const std::uint8_t> bytes) {
    auto decoded = decode<M>(bytes);
    // The codec's error passes through unchanged, so the Rejected rows compare its own text.
    if (!decoded.ok()) return decoded.error();
    return AnyMessage{std::move(*decoded)};
}

// The family comes from the alternative the variant holds, because the bytes cannot tell it: tag
// 0x07 is FileLimits from the host, Wake from the server and Ready from a client.
Decoder decoder_of(const AnyMessage& message) {
    return std::visit([](const auto& m) -> Decoder { return decode_any<std::decay_t<decltype(m)>>; },
                      message);
}

// The family leaves no mark in the output. A client Ping and a server Pong both encode to the
// single byte 0x06.
Bytes encode_any(const AnyMessage& message) {
    return std::visit([](const auto& m) { return encode(m); }, message);
}

// Concatenates byte pieces: {0x01, 0x02} + repeat(0xFF, 9) + text("ab") ...
Bytes operator+(Bytes a, const Bytes& b) {
    // The left operand is a copy, so a chain of + grows that copy and leaves named operands such
    // as sample_frame_bytes as they were.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes repeat(std::uint8_t byte, std::size_t count) {
    // Round brackets select the count-and-value constructor; braces would be read as a list of two
    // elements.
    return Bytes(count, byte);
}
// Adds no length, so a row writes the prefix itself. It counts bytes, not characters: the four
// characters of the Closed row take 0x05, because one of them needs two bytes.
Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// Neighbouring bytes differ, so a field read one byte too early or too late does not compare
// equal. Values wrap after 255.
Bytes counting(std::uint8_t first, std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}
// Gives the same sequence as counting(first, 32), but as the fixed array a message holds. The
// Hello row starts its two arrays at 0 and 100, ranges that do not overlap, so swapping them would
// show.
Bytes32 counting32(std::uint8_t first) {
    Bytes32 out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// Appears on the wire in the Register row as tag 0x00, the four address bytes, and the port as a
// varint: 5000 is 39 * 128 + 8, hence 0x88 0x27.
const SocketAddr lan_addr(asio::ip::make_address("192.168.1.10"), 5000);

// These texts are compared in full, so a row refused for the wrong reason fails, and a change to
// the codec's wording has to be made here too.
constexpr std::string_view end_of_input = "Hit the end of buffer, expected more data";
// Covers two cases: more bytes than the integer's width allows, and a last permitted byte with
// bits beyond that width. For u16 the third byte holds only bits 14 and 15, so 0x03 passes and
// 0x04 is refused.
constexpr std::string_view bad_varint = "Found a varint that did not terminate within its maximum length";
constexpr std::string_view bad_bool = "Found a bool that wasn't 0 or 1";
constexpr std::string_view bad_utf8 = "Tried to parse invalid utf-8";
constexpr std::string_view bad_option = "Found an Option discriminant that wasn't 0 or 1";
// Shared by message tags, enums inside messages and the tag of a socket address.
constexpr std::string_view unknown_variant = "Deserialization error: unknown variant tag";

// The message encodes to exactly these bytes, and these bytes decode to it.
struct Encodes {
    // Also selects the decoder, through decoder_of, so the row need not name its family.
    AnyMessage message;
};
// These bytes decode to the message, but are not its shortest encoding.
struct DecodesTo {
    // Used for padded varints and trailing bytes. 0x81 0x00 decodes to 1, which encodes as 0x01,
    // so comparing the encoding with the row's bytes would fail.
    AnyMessage message;
};
// These bytes do not decode as the family; the error has this text.
struct Rejected {
    // A refused input has no message to take the family from, so the row names the decoder.
    Decoder decode;
    std::string_view text;
};

// The alternative held in expect decides which branch of the test runs the row.
struct Example {
    std::string_view name;
    Bytes bytes;
    std::variant<Encodes, DecodesTo, Rejected> expect;
};

const VideoFrame sample_frame{.sequence = 1,
                              .keyframe = true,
                              .codec = VideoCodec::H264,
                              .width = 1920,
                              .height = 1080,
                              .parameter_sets = {{0x67}, {0x68}},
                              .data = {0x00, 0x00, 0x00, 0x01, 0x65},
                              .capture_us = 1000};
// Reads as tag 1, sequence 1, keyframe 1, codec 1, then width 0x80 0x0F (15 * 128 = 1920) and
// height 0xB8 0x08 (8 * 128 + 56 = 1080). Two parameter sets of one byte each follow, then five
// data bytes behind their length, and capture time 0xE8 0x07 (7 * 128 + 104 = 1000).
const Bytes sample_frame_bytes = {0x01, 0x01, 0x01, 0x01, 0x80, 0x0F, 0xB8, 0x08, 0x02, 0x01, 0x67,
                                  0x01, 0x68, 0x05, 0x00, 0x00, 0x00, 0x01, 0x65, 0xE8, 0x07};

// Varints carry seven bits a byte, lowest first, with the high bit set while more follow: 300 is 2
// * 128 + 44, hence 0xAC 0x02. Clipboard is written with its namespace because both directions
// between viewer and host have one, and the signalling namespaces stay behind aliases because
// names such as Ping occur there too.
std::vector<Example> examples() {
    using namespace to_host;
    using namespace to_viewer;
    namespace s = to_server;
    namespace c = to_client;
    // Long enough to need a two-byte length: 200 is 128 + 72, hence 0xC8 0x01.
    const Bytes text200(200, 'a');
    return {
        // Varints of every width.
        {"u16 max", {0x03, 0x03, 0xFF, 0xFF, 0x03, 0x00}, Encodes{Input{input::Key{65535, false}}}},
        {"u32 zero", {0x05, 0x00}, Encodes{SelectDisplay{0}}},
        {"u32 127", {0x05, 0x7F}, Encodes{SelectDisplay{127}}},
        {"u32 128", {0x05, 0x80, 0x01}, Encodes{SelectDisplay{128}}},
        {"u32 300", {0x05, 0xAC, 0x02}, Encodes{SelectDisplay{300}}},
        {"u32 max", {0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, Encodes{SelectDisplay{UINT32_MAX}}},
        {"u64 max is the file probe", Bytes{0x02} + repeat(0xFF, 9) + Bytes{0x01},
         Encodes{Ping{Ping::file_probe}}},
        {"u64 2^31",
         {0x07, 0x80, 0x80, 0x80, 0x80, 0x08, 0x00},
         Encodes{FileLimits{2147483648, std::nullopt}}},
        {"longer form 0x81 0x00", {0x05, 0x81, 0x00}, DecodesTo{SelectDisplay{1}}},
        {"longer form 0x80 0x00", {0x05, 0x80, 0x00}, DecodesTo{SelectDisplay{0}}},
        {"u16 last byte too large",
         {0x03, 0x03, 0xFF, 0xFF, 0x04, 0x00},
         Rejected{decode_any<ViewerToHost>, bad_varint}},
        {"u16 longer than 3 bytes",
         {0x03, 0x03, 0x80, 0x80, 0x80, 0x00, 0x00},
         Rejected{decode_any<ViewerToHost>, bad_varint}},
        {"u32 fifth byte 0x10",
         {0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x10},
         Rejected{decode_any<ViewerToHost>, bad_varint}},
        {"u64 tenth byte 0x02", Bytes{0x02} + repeat(0xFF, 9) + Bytes{0x02},
         Rejected{decode_any<ViewerToHost>, bad_varint}},
        {"u64 of eleven bytes", Bytes{0x02} + repeat(0xFF, 10) + Bytes{0x01},
         Rejected{decode_any<ViewerToHost>, bad_varint}},
        {"tag beyond u32", {0x80, 0x80, 0x80, 0x80, 0x10}, Rejected{decode_any<ClientToServer>, bad_varint}},
        {"varint cut short", {0x05, 0xAC}, Rejected{decode_any<ViewerToHost>, end_of_input}},

        // Texts, floats, optionals, fixed arrays.
        {"empty text", {0x04, 0x00}, Encodes{to_host::Clipboard{""}}},
        {"text of 200 bytes", Bytes{0x04, 0xC8, 0x01} + text200,
         Encodes{to_host::Clipboard{std::string(200, 'a')}}},
        {"text of two-byte characters", Bytes{0x06, 0x05} + text("ni\xC3\xB1o"),
         Encodes{Closed{"ni\xC3\xB1o"}}},
        {"text shorter than its length",
         {0x04, 0x03, 0x61, 0x62},
         Rejected{decode_any<ViewerToHost>, end_of_input}},
        {"utf-8 broken sequence", {0x04, 0x02, 0xC3, 0x28}, Rejected{decode_any<ViewerToHost>, bad_utf8}},
        {"utf-8 overlong", {0x04, 0x02, 0xC0, 0x80}, Rejected{decode_any<ViewerToHost>, bad_utf8}},
        {"utf-8 surrogate", {0x04, 0x03, 0xED, 0xA0, 0x80}, Rejected{decode_any<ViewerToHost>, bad_utf8}},
        {"utf-8 above U+10FFFF",
         {0x04, 0x04, 0xF4, 0x90, 0x80, 0x80},
         Rejected{decode_any<ViewerToHost>, bad_utf8}},
        {"utf-8 lone continuation", {0x04, 0x01, 0x80}, Rejected{decode_any<ViewerToHost>, bad_utf8}},
        {"utf-8 sequence cut by the length",
         {0x04, 0x02, 0xE2, 0x82, 0xAC},
         Rejected{decode_any<ViewerToHost>, bad_utf8}},
        {"utf-8 four-byte character", Bytes{0x04, 0x0C} + text("abcdefgh\xF0\x9F\x98\x80"),
         Encodes{to_host::Clipboard{"abcdefgh\xF0\x9F\x98\x80"}}},
        {"MouseButton with floats",
         {0x03, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x02},
         Encodes{Input{input::MouseButton{MouseButton::Right, true, 0.5f, 0.25f, 2}}}},
        {"Key", {0x03, 0x03, 0xAC, 0x02, 0x00}, Encodes{Input{input::Key{300, false}}}},
        {"ControlAllowed true", {0x04, 0x01}, Encodes{ControlAllowed{true}}},
        {"bool byte 2", {0x04, 0x02}, Rejected{decode_any<HostToViewer>, bad_bool}},
        {"FileLimits with refusal", {0x07, 0x00, 0x01, 0x01}, Encodes{FileLimits{0, FileRefusal::NoControl}}},
        {"optional byte 2", {0x07, 0x00, 0x02}, Rejected{decode_any<HostToViewer>, bad_option}},
        {"DownloadDone without refusal",
         {0x11, 0x05, 0x00, 0x01, 0x78},
         Encodes{DownloadDone{5, std::nullopt, "x"}}},
        {"AudioState without message", {0x13, 0x01, 0x00}, Encodes{AudioState{true, std::nullopt}}},
        {"AudioState with message", {0x13, 0x00, 0x01, 0x02, 0x6E, 0x6F}, Encodes{AudioState{false, "no"}}},
        {"ResolutionAllowed", {0x0B}, Encodes{ResolutionAllowed{}}},
        {"AudioAllowed", {0x12}, Encodes{AudioAllowed{}}},
        {"Frame", sample_frame_bytes, Encodes{Frame{sample_frame}}},
        {"Frame one byte short", Bytes(sample_frame_bytes.begin(), sample_frame_bytes.end() - 1),
         Rejected{decode_any<HostToViewer>, end_of_input}},
        {"Frame with trailing bytes", sample_frame_bytes + Bytes{0xFF, 0x00, 0x07},
         DecodesTo{Frame{sample_frame}}},
        {"Hello",
         Bytes{0x00, 0x02, 0x61, 0x62} + counting(0, 32) + counting(100, 32) + Bytes{0x02, 0x00, 0x01},
         Encodes{Hello{"ab", counting32(0), counting32(100), {VideoCodec::Hevc, VideoCodec::H264}}}},
        {"HostKey one byte short", Bytes{0x00} + counting(0, 31),
         Rejected{decode_any<HostToViewer>, end_of_input}},
        {"empty body", {}, Rejected{decode_any<ViewerToHost>, end_of_input}},

        // Enum tags out of range, messages and the enums inside them.
        {"ViewerToHost tag 17", {0x11}, Rejected{decode_any<ViewerToHost>, unknown_variant}},
        {"HostToViewer tag 22", {0x16}, Rejected{decode_any<HostToViewer>, unknown_variant}},
        {"ClientToServer tag 9", {0x09}, Rejected{decode_any<ClientToServer>, unknown_variant}},
        {"ServerToClient tag 9", {0x09}, Rejected{decode_any<ServerToClient>, unknown_variant}},
        {"FileFailed refusal 7",
         {0x0A, 0x01, 0x07, 0x00},
         Rejected{decode_any<HostToViewer>, unknown_variant}},
        {"FileFailed reserved refusal 2",
         {0x0A, 0x01, 0x02, 0x00},
         Encodes{FileFailed{1, FileRefusal::Reserved, ""}}},
        {"Hello codec 2", Bytes{0x00, 0x00} + repeat(0, 64) + Bytes{0x01, 0x02},
         Rejected{decode_any<ViewerToHost>, unknown_variant}},
        {"MouseButton 3", {0x03, 0x01, 0x03}, Rejected{decode_any<ViewerToHost>, unknown_variant}},
        {"InputEvent 4", {0x03, 0x04}, Rejected{decode_any<ViewerToHost>, unknown_variant}},
        {"ErrorCode 6", {0x05, 0x06, 0x00}, Rejected{decode_any<ServerToClient>, unknown_variant}},
        {"Incoming mode 2", Bytes{0x02, 0x00, 0x00, 0x02, 0x00} + repeat(0, 32) + Bytes{0x00},
         Rejected{decode_any<ServerToClient>, unknown_variant}},
        {"socket address tag 2",
         {0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
         Rejected{decode_any<ServerToClient>, unknown_variant}},

        // Signalling messages.
        {"Ready", {0x07}, Encodes{s::Ready{}}},
        {"client Ping", {0x06}, Encodes{s::Ping{}}},
        {"Register with an IPv4 address",
         Bytes{0x00, 0x04, 0x02, 0x61, 0x62, 0x01} + Bytes{0x00, 0xC0, 0xA8, 0x01, 0x0A, 0x88, 0x27},
         Encodes{s::Register{4, "ab", {lan_addr}}}},
        {"Registered with an IPv6 address",
         Bytes{0x00, 0x09} + text("123456789") + Bytes{0x01, 0x20, 0x01, 0x0D, 0xB8} + repeat(0, 11) +
             Bytes{0x01, 0xBB, 0x03},
         Encodes{c::Registered{"123456789", SocketAddr(asio::ip::make_address("2001:db8::1"), 443)}}},
        {"Error", {0x05, 0x01, 0x01, 0x78}, Encodes{c::Error{ErrorCode::Offline, "x"}}},
        {"WakeSent", {0x08, 0x03}, Encodes{c::WakeSent{3}}},
        {"Pong", {0x06}, Encodes{c::Pong{}}},
        {"Wake without addresses", {0x07, 0x00}, Encodes{c::Wake{}}},
        {"Wake with one address",
         {0x07, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
         Encodes{c::Wake{{{1, 2, 3, 4, 5, 6}}}}},
        {"Wake list count beyond the input",
         {0x07, 0xC8, 0x01, 0x01, 0x02, 0x03},
         Rejected{decode_any<ServerToClient>, end_of_input}},
    };
}

TEST(WireExamples, EncodeDecodeOrRefuseExactlyAsGiven) {
    for (const auto& example : examples()) {
        SCOPED_TRACE(example.name);
        if (const auto* encodes = std::get_if<Encodes>(&example.expect)) {
            // Encoding is checked against the row's bytes, and decoding below starts from those
            // same bytes rather than from this output, so matching mistakes in encoder and decoder
            // cannot cancel out.
            EXPECT_EQ(encode_any(encodes->message), example.bytes);
            const auto decoded = decoder_of(encodes->message)(example.bytes);
            // A failed decode has no message to dereference, so the check must stop here. It
            // leaves the whole test, and the rows after the failing one do not run.
            ASSERT_TRUE(decoded.ok()) << decoded.error().text();
            EXPECT_EQ(*decoded, encodes->message);
        } else if (const auto* decodes = std::get_if<DecodesTo>(&example.expect)) {
            const auto decoded = decoder_of(decodes->message)(example.bytes);
            ASSERT_TRUE(decoded.ok()) << decoded.error().text();
            EXPECT_EQ(*decoded, decodes->message);
        } else {
            // Reached only when the other two alternatives are ruled out, so this get cannot
            // throw.
            const auto& rejected = std::get<Rejected>(example.expect);
            const auto decoded = rejected.decode(example.bytes);
            // The streamed part is evaluated only when the assertion fails, which is just when
            // there is a decoded message to print.
            ASSERT_FALSE(decoded.ok()) << "decoded as " << testing::PrintToString(*decoded);
            EXPECT_EQ(decoded.error().text(), rejected.text);
        }
    }
}

// The decoder takes every f32 bit pattern; what to do with non-finite input is the receiver's choice.
TEST(WireExamples, FloatsKeepEveryBitPattern) {
    // Tag 3 is Input and tag 0 is MouseMove, followed by two little-endian floats: 0x7FC00001, a
    // NaN with a payload bit set, and 0xFF800000, minus infinity.
    const Bytes bytes = {0x03, 0x00, 0x01, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0xFF};
    const auto decoded = decode<ViewerToHost>(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    const auto& move = std::get<input::MouseMove>(std::get<to_host::Input>(*decoded).event);
    EXPECT_TRUE(std::isnan(move.x));
    EXPECT_TRUE(std::isinf(move.y) && move.y < 0);
    // Comparing bytes also covers the NaN's payload bit. An Encodes row could not hold this case,
    // since a NaN never equals itself and the message comparison would fail.
    EXPECT_EQ(encode(*decoded), bytes);
}

TEST(WireExamples, EncodeIntoAppendsBehindWhatTheBufferHolds) {
    // Bytes already in the buffer must survive both calls. The expected result keeps them, then
    // has 0x04 0x01 for ControlAllowed and a lone 0x07 for Ready.
    std::vector<std::uint8_t> out = {0xAA, 0xBB, 0xCC, 0xDD};
    encode_into(HostToViewer{to_viewer::ControlAllowed{true}}, out);
    encode_into(ClientToServer{to_server::Ready{}}, out);
    EXPECT_EQ(out, (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0x04, 0x01, 0x07}));
}

}  // namespace
}  // namespace ov::proto

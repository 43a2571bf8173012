/*
 * Pins the byte layout that values take across the bridge, in both directions, and the texts
 * raised for malformed input. encode lowers a value and copies its bytes out, lift_bytes reads
 * them back, and expect_both_ways holds both to one golden sequence. Numbers are big-endian,
 * strings and lists follow a four-byte count, an option follows a one-byte tag, and enum cases are
 * numbered from 1. lift_failure turns the raised error into a string, so that malformed inputs can
 * sit in a plain table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/codec/convert.hpp"
#include "bridge/codec/lift_error.hpp"

namespace ov::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a buffer the engine made, then the buffer given back.
Bytes take_bytes(ByteBuffer buffer) {
    // The bytes are copied first, because the free below ends the life of buffer.data.
    Bytes bytes(buffer.data, buffer.data + buffer.len);
    CallStatus status{};
    ov_client_buffer_free(buffer, &status);
    EXPECT_EQ(status.code, 0);
    return bytes;
}

template <class T>
Bytes encode(const T& value) {
    return take_bytes(lower(value));
}

// Returns "lifted" when nothing is thrown, so input that is wrongly accepted shows up as a text
// mismatch. Exceptions other than LiftError pass through and fail the test.
template <class T>
std::string lift_failure(const Bytes& bytes) {
    try {
        lift_bytes<T>(bytes);
    } catch (const LiftError& error) {
        return error.what();
    }
    return "lifted";
}

// The encoding before the extra byte is valid, so only the check for leftover bytes can reject the
// result.
template <class T>
Bytes with_extra_byte(const T& value) {
    Bytes bytes = encode(value);
    bytes.push_back(0xFF);
    return bytes;
}

// A value, its golden bytes, and the check that each turns into the other.
template <class T>
void expect_both_ways(const T& value, const Bytes& golden) {
    // A round trip alone would pass if writer and reader shared the same mistake; comparing each
    // with the golden bytes rules that out.
    EXPECT_EQ(encode(value), golden);
    EXPECT_EQ(lift_bytes<T>(golden), value);
}

TEST(BridgeCodec, InputEventCasesMatchTheirGoldenBytes) {
    // As IEEE 754 singles, 0.5 is 3F 00 00 00 and 1.0 is 3F 80 00 00.
    expect_both_ways(proto::InputEvent{proto::input::MouseMove{0.5f, 1.0f}},
                     {0, 0, 0, 1, 0x3F, 0, 0, 0, 0x3F, 0x80, 0, 0});
    expect_both_ways(
        proto::InputEvent{proto::input::MouseButton{proto::MouseButton::Middle, true, 0.0f, -2.0f, 3}},
        {0, 0, 0, 2, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0xC0, 0, 0, 0, 3});
    expect_both_ways(proto::InputEvent{proto::input::Scroll{-1.0f, 0.25f}},
                     {0, 0, 0, 3, 0xBF, 0x80, 0, 0, 0x3E, 0x80, 0, 0});
    // The key code takes two bytes and the flag one, after the four-byte case number.
    expect_both_ways(proto::InputEvent{proto::input::Key{0x0004, true}}, {0, 0, 0, 4, 0, 4, 1});
}

TEST(BridgeCodec, VideoFrameLaysOutEveryFieldInOrder) {
    proto::VideoFrame frame;
    // Eight different bytes, so a swapped byte order cannot go unnoticed.
    frame.sequence = 0x0102030405060708;
    frame.keyframe = true;
    frame.codec = proto::VideoCodec::H264;
    frame.width = 1920;
    frame.height = 1080;
    // The sets have different lengths, 1 and 2, so each must carry its own length after the count
    // of 2.
    frame.parameter_sets = {{0xAA}, {0xBB, 0xCC}};
    frame.data = {0xDE, 0xAD};
    frame.capture_us = 7;
    const Bytes golden = {1,    2, 3,    4,    5,    6,    7,    8,     // sequence
                          1,                                            // keyframe
                          0,    0, 0,    2,                             // codec h264
                          0,    0, 0x07, 0x80, 0,    0,    0x04, 0x38,  // width, height
                          0,    0, 0,    2,    0,    0,    0,    1,
                          0xAA, 0, 0,    0,    2,    0xBB, 0xCC,      // parameter sets
                          0,    0, 0,    2,    0xDE, 0xAD,            // data
                          0,    0, 0,    0,    0,    0,    0,    7};  // capture_us
    // The fixed 37 bytes are sequence 8, keyframe 1, codec 4, width and height 8, the set count 4,
    // the data length 4 and capture_us 8. Here 8 bytes of set lengths, 3 of sets and 2 of data
    // bring the total to 50.
    expect_both_ways(frame, golden);
    // 37 + 4·n + p1 + … + pn + d
    EXPECT_EQ(golden.size(), 37u + 4 * 2 + 1 + 2 + 2);
}

TEST(BridgeCodec, RecordsMatchTheirGoldenBytes) {
    // The port is two bytes with no length: 443 is 01 BB.
    expect_both_ways(client::ServerInfo{"h", 443, "ab"}, {0, 0, 0, 1, 'h', 0x01, 0xBB, 0, 0, 0, 2, 'a', 'b'});
    expect_both_ways(std::vector<proto::DisplayInfo>{{7, "A", 640, 480}},
                     {0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 'A', 0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0});
    expect_both_ways(std::vector<proto::Resolution>{{1, 2}, {3, 4}},
                     {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4});
    // Both numbers of an entry take eight bytes, unlike the four-byte width and height of a
    // display.
    expect_both_ways(std::vector<proto::RemoteEntry>{{"d", true, 5, 9}},
                     {0, 0, 0, 1, 0, 0, 0, 1, 'd', 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 9});
    expect_both_ways(client::NetworkInfo{{{"m", "i", 24, true}}, std::string("g")},
                     {0, 0, 0, 1, 0, 0, 0, 1, 'm', 0, 0, 0, 1, 'i', 24, 1, 1, 0, 0, 0, 1, 'g'});
    // Four bytes for the empty list and one for the absent option.
    expect_both_ways(client::NetworkInfo{{}, std::nullopt}, {0, 0, 0, 0, 0});
    expect_both_ways(client::CoreError{client::CoreError::Kind::network, "x"}, {0, 0, 0, 2, 0, 0, 0, 1, 'x'});
    expect_both_ways(client::CoreError{client::CoreError::Kind::invalid_argument, ""},
                     {0, 0, 0, 1, 0, 0, 0, 0});
    expect_both_ways(std::vector<proto::VideoCodec>{proto::VideoCodec::Hevc, proto::VideoCodec::H264},
                     {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2});
    expect_both_ways(std::vector<std::string>{}, {0, 0, 0, 0});
    expect_both_ways(std::optional<std::string>{}, {0});
    // A present but empty string keeps its tag and zero length, which sets it apart from the
    // absent one above.
    expect_both_ways(std::optional<std::string>{""}, {1, 0, 0, 0, 0});
    expect_both_ways(std::vector<float>{1.0f}, {0, 0, 0, 1, 0x3F, 0x80, 0, 0});
}

TEST(BridgeCodec, IdentityKeyIsTwoByteStringsOf32Bytes) {
    const auto key = client::generate_identity_key();
    Writer writer;
    write_identity_key(writer, key);
    // release hands the buffer over, and take_bytes frees it. Two four-byte lengths and two
    // 32-byte strings make 72.
    const Bytes bytes = take_bytes(writer.release());
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0, 0, 0, 32}));
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), (Bytes{0, 0, 0, 32}));
    // The public key is the second string and starts at byte 40. For the first string only the
    // length is checked, not the content.
    EXPECT_EQ(Bytes(bytes.begin() + 40, bytes.end()), Bytes(key.public_key.begin(), key.public_key.end()));
}

TEST(BridgeCodec, LiftFailuresCarryTheirTexts) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The UTF-8 cases differ in how far a sequence gets before it breaks. ED may not be followed
    // by A0, so one byte is invalid; E2 82 is a good start spoilt by 'x', so two are; E2 82 at the
    // end of the text is incomplete rather than invalid.
    const Case cases[] = {
        {"port cut after one byte", lift_failure<client::ServerInfo>({0, 0, 0, 0, 0x01}),
         "not enough bytes remaining in buffer (1 < 2)"},
        {"frame with one byte more", lift_failure<proto::VideoFrame>(with_extra_byte(proto::VideoFrame{})),
         "junk data left in buffer after lifting (count: 1)"},
        {"codec 3", lift_failure<std::vector<proto::VideoCodec>>({0, 0, 0, 1, 0, 0, 0, 3}),
         "Invalid VideoCodec enum value: 3"},
        {"input event 5", lift_failure<proto::InputEvent>({0, 0, 0, 5}), "Invalid InputEvent enum value: 5"},
        {"input event 0", lift_failure<proto::InputEvent>({0, 0, 0, 0}), "Invalid InputEvent enum value: 0"},
        {"mouse button 4",
         lift_failure<proto::InputEvent>({0, 0, 0, 2, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
         "Invalid MouseButton enum value: 4"},
        {"key down byte 2", lift_failure<proto::InputEvent>({0, 0, 0, 4, 0, 4, 2}),
         "unexpected byte for Boolean"},
        {"option tag 2", lift_failure<std::optional<std::string>>({2}), "unexpected tag byte for Option"},
        {"negative count", lift_failure<std::vector<std::string>>({0xFF, 0xFF, 0xFF, 0xFF}),
         "out of range integral type conversion attempted"},
        {"invalid utf-8", lift_failure<std::string>({0, 0, 0, 3, 'a', 0xFF, 'b'}),
         "invalid utf-8 sequence of 1 bytes from index 1"},
        {"surrogate", lift_failure<std::string>({0, 0, 0, 3, 0xED, 0xA0, 0x80}),
         "invalid utf-8 sequence of 1 bytes from index 0"},
        {"bad third byte", lift_failure<std::string>({0, 0, 0, 3, 0xE2, 0x82, 'x'}),
         "invalid utf-8 sequence of 2 bytes from index 0"},
        {"cut sequence", lift_failure<std::string>({0, 0, 0, 3, 'a', 0xE2, 0x82}),
         "incomplete utf-8 byte sequence from index 1"},
        {"core error 3", lift_failure<client::CoreError>({0, 0, 0, 3}), "Invalid CoreError enum value: 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(BridgeCodec, AHugeCountFailsAtTheFirstMissingElement) {
    // 2^31 - 1 elements announced, none present: no reservation is made
    // for the count, and the read stops at the first element.
    EXPECT_EQ(lift_failure<std::vector<proto::DisplayInfo>>({0x7F, 0xFF, 0xFF, 0xFF}),
              "not enough bytes remaining in buffer (0 < 4)");
    // A byte string is checked as one block, so the error names the whole length, whereas the list
    // above fails on the first four-byte field of its first element.
    EXPECT_EQ(lift_failure<std::vector<std::uint8_t>>({0x7F, 0xFF, 0xFF, 0xFF, 1}),
              "not enough bytes remaining in buffer (1 < 2147483647)");
}

TEST(BridgeCodec, TheEngineLowersOnlyValidUtf8) {
    // The stray FF becomes U+FFFD, three bytes in UTF-8, and the length counts the replaced text:
    // 1 + 3 = 4.
    EXPECT_EQ(encode(std::string("a\xFF")), (Bytes{0, 0, 0, 4, 'a', 0xEF, 0xBF, 0xBD}));
    // lower_text writes the text alone, without a length, so an empty text gives no bytes at all.
    EXPECT_EQ(take_bytes(lower_text("a\xFF")), (Bytes{'a', 0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(take_bytes(lower_text("")), Bytes{});
    EXPECT_EQ(encode(std::string("")), (Bytes{0, 0, 0, 0}));
}

}  // namespace
}  // namespace ov::bridge

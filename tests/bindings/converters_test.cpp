/*
 * Pins down the byte format that values take on their way to and from the engine. Tables pair
 * values with exact bytes, and one loop checks both directions for each row; a second table lists
 * byte strings that must be refused and with which error. Numbers are big-endian, texts and lists
 * start with a four-byte length or count, optionals with a tag byte, and enum cases with a
 * four-byte index counted from 1. Buffers come from the fake engine and go back to it through take
 * or a lift.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "bindings/record_converters.hpp"
#include "tests/bindings/with_fake_engine.hpp"

namespace ov::bindings::testing {
namespace {

using Case = BridgeInternalError::Case;

// A value, the bytes it must encode to, and whether lifting those bytes gives it back.
struct Encoding {
    std::string name;
    // Hiding the converter and value types behind functions lets rows of different types share one
    // vector.
    std::function<ByteBuffer()> lower;
    Bytes bytes;
    std::function<bool(const ByteBuffer&)> liftsBack;
};

// Both functions keep their own copy of the value, because they run long after the row was built.
// The value type needs an equality operator for the way back.
template <class Converter, class Value>
Encoding encodes(std::string name, Value value, Bytes bytes) {
    return {std::move(name), [value] { return Converter::lower(value); }, std::move(bytes),
            [value](const ByteBuffer& buffer) { return Converter::lift(buffer) == value; }};
}

// Takes the head by value and returns it, so several pieces can be joined in one expression, in
// reading order.
Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

std::vector<Encoding> encodings() {
    // The nested list is written as count 2, then length 2 with 0x67 0x42, then length 1 with
    // 0x68. The five data bytes follow with their own length, and the closing 9 takes eight bytes.
    VideoFrame frame{7, true, VideoCodec::h264, 64, 32, {{0x67, 0x42}, {0x68}}, {0, 0, 0, 1, 0x65}, 9};
    // Empty lists still write their count, so this frame ends in two four-byte zeros and an
    // eight-byte zero.
    VideoFrame delta{8, false, VideoCodec::hevc, 1, 2, {}, {}, 0};
    // Some rows worked out: port 443 is 0x01BB in two bytes, 1920 by 1080 is 0x0780 and 0x0438,
    // and 800 by 600 is 0x0320 and 0x0258. The mouse button row reads event 2, button 3, released,
    // 0.0, then -2.0 as 0xC0000000, and a final one-byte 2. Text lengths count bytes, not
    // characters: two characters of two and three bytes give 5. An absent text is one byte, while
    // a present empty one is tag 1 plus four length bytes.
    return {
        encodes<ServerInfoConverter>("server info", ServerInfo{"abc", 443, ""},
                                     {0, 0, 0, 3, 'a', 'b', 'c', 0x01, 0xBB, 0, 0, 0, 0}),
        encodes<InputEventConverter>("key", InputEvent::key(4, true), {0, 0, 0, 4, 0, 4, 1}),
        encodes<InputEventConverter>("mouse move", InputEvent::mouseMove(0.5f, 1.0f),
                                     {0, 0, 0, 1, 0x3F, 0, 0, 0, 0x3F, 0x80, 0, 0}),
        encodes<InputEventConverter>("mouse button",
                                     InputEvent::mouseButton(MouseButton::middle, false, 0, -2, 2),
                                     {0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 2}),
        encodes<InputEventConverter>("scroll", InputEvent::scroll(-1.0f, 2.0f),
                                     {0, 0, 0, 3, 0xBF, 0x80, 0, 0, 0x40, 0, 0, 0}),
        encodes<VideoCodecSequenceConverter>("codec list", std::vector{VideoCodec::hevc, VideoCodec::h264},
                                             {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}),
        encodes<VideoCodecSequenceConverter>("empty list", std::vector<VideoCodec>{}, {0, 0, 0, 0}),
        encodes<OptionalStringConverter>("absent text", std::optional<std::string>{}, {0}),
        encodes<OptionalStringConverter>("present empty text", std::optional<std::string>{""},
                                         {1, 0, 0, 0, 0}),
        encodes<CoreErrorConverter>("network error", CoreError::network("x"), {0, 0, 0, 2, 0, 0, 0, 1, 'x'}),
        encodes<CoreErrorConverter>("network error without text", CoreError::network(""),
                                    {0, 0, 0, 2, 0, 0, 0, 0}),
        encodes<CoreErrorConverter>("invalid argument", CoreError::invalidArgument("no"),
                                    {0, 0, 0, 1, 0, 0, 0, 2, 'n', 'o'}),
        encodes<StringSequenceConverter>("two characters in five bytes",
                                         std::vector<std::string>{"\xC3\xB1\xE2\x82\xAC"},
                                         {0, 0, 0, 1, 0, 0, 0, 5, 0xC3, 0xB1, 0xE2, 0x82, 0xAC}),
        encodes<DataConverter>("32-byte string", repeated(0xAB, 32),
                               Bytes{0, 0, 0, 0x20} + repeated(0xAB, 32)),
        encodes<NetworkInfoConverter>("network info without gateway",
                                      NetworkInfo{{NetworkCard{"m", "i", 24, true}}, std::nullopt},
                                      {0, 0, 0, 1, 0, 0, 0, 1, 'm', 0, 0, 0, 1, 'i', 24, 1, 0}),
        encodes<NetworkInfoConverter>("network info with gateway", NetworkInfo{{}, "g"},
                                      {0, 0, 0, 0, 1, 0, 0, 0, 1, 'g'}),
        encodes<VideoFrameConverter>(
            "key frame", frame,
            {0, 0, 0,    0,    0, 0, 0, 7, 1,    0, 0, 0, 2, 0, 0, 0, 64, 0,    0, 0, 32, 0, 0, 0, 2, 0, 0,
             0, 2, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0, 0, 0, 5, 0, 0, 0, 1,  0x65, 0, 0, 0,  0, 0, 0, 0, 9}),
        encodes<VideoFrameConverter>("delta frame", delta,
                                     {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                                      0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        encodes<DisplayInfoSequenceConverter>(
            "displays", std::vector{DisplayInfo{3, "A", 1920, 1080}},
            {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 'A', 0, 0, 0x07, 0x80, 0, 0, 0x04, 0x38}),
        encodes<RemoteEntrySequenceConverter>(
            "entries", std::vector{RemoteEntry{"d", true, 1, 2}},
            {0, 0, 0, 1, 0, 0, 0, 1, 'd', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}),
        encodes<ResolutionSequenceConverter>("resolutions", std::vector{Resolution{800, 600}},
                                             {0, 0, 0, 1, 0, 0, 0x03, 0x20, 0, 0, 0x02, 0x58}),
        encodes<IdentityKeyConverter>("identity key", IdentityKey{{1}, {2, 3}},
                                      {0, 0, 0, 1, 1, 0, 0, 0, 2, 2, 3}),
        encodes<DataSequenceConverter>("api keys", std::vector<Bytes>{{9}, {}},
                                       {0, 0, 0, 2, 0, 0, 0, 1, 9, 0, 0, 0, 0}),
    };
}

class Encodings : public WithFakeEngine {};

TEST_F(Encodings, EveryValueEncodesToItsBytesAndLiftsBack) {
    for (const auto& encoding : encodings()) {
        SCOPED_TRACE(encoding.name);
        // The two directions are checked apart. Lifting starts from the expected bytes and not
        // from the lowered buffer, so a mistake made the same way in both converters can't cancel
        // out.
        EXPECT_EQ(fake.take(encoding.lower()), encoding.bytes);
        EXPECT_TRUE(encoding.liftsBack(fake.makeBuffer(encoding.bytes)));
    }
}

TEST_F(Encodings, FloatListsAreWrittenAsBitPatterns) {
    // Negative zero equals zero in a comparison, so only the bytes show that its sign, the leading
    // 0x80, is kept.
    const std::vector<float> samples{1.0f, -0.0f};
    EXPECT_EQ(fake.take(FloatSequenceConverter::lower(samples)),
              (Bytes{0, 0, 0, 2, 0x3F, 0x80, 0, 0, 0x80, 0, 0, 0}));
}

TEST_F(Encodings, TopLevelTextIsItsBytesAlone) {
    // A text that is the whole buffer has no length in front, since the buffer's own length says
    // where it ends. Inside a list or record it gets the four-byte length.
    EXPECT_EQ(fake.take(StringConverter::lower("adi\xC3\xB3s")), (Bytes{'a', 'd', 'i', 0xC3, 0xB3, 's'}));
    const ByteBuffer empty = StringConverter::lower("");
    EXPECT_EQ(empty.len, 0u);
    fake.take(empty);
    EXPECT_EQ(StringConverter::lift(fake.makeBuffer({'h', 'i'})), "hi");
    // A null pointer with length 0 is a valid empty text.
    EXPECT_EQ(StringConverter::lift(ByteBuffer{0, 0, nullptr}), "");
}

// The engine refuses ill-formed UTF-8: each ill-formed sequence of a text
// handed to it is replaced by U+FFFD, at the top level and inside a buffer.
TEST_F(Encodings, IllFormedTextIsHandedOnRepaired) {
    // Three bytes stand in for each bad sequence, so a repaired text can be longer than the one
    // handed in.
    const Bytes replacement{0xEF, 0xBF, 0xBD};
    // How much one replacement covers matters for the length. The cut-off start of a four-byte
    // sequence counts once, but both bytes of the overlong form are bad on their own and give 6
    // bytes, and the three bytes of the surrogate give 9. A length written in front must be that
    // of the repaired text, or the fields after it would be read from the wrong place.
    const struct {
        const char* name;
        std::function<ByteBuffer()> lower;
        Bytes bytes;
    } repairs[] = {
        {"a stray byte", [] { return StringConverter::lower("Pantalla\xE9"); },
         Bytes{'P', 'a', 'n', 't', 'a', 'l', 'l', 'a'} + replacement},
        {"a cut-off sequence, then text", [] { return StringConverter::lower("\xF0\x9F\x96!"); },
         replacement + Bytes{'!'}},
        {"an overlong form inside a list",
         [] { return StringSequenceConverter::lower(std::vector<std::string>{"\xC0\xAF"}); },
         Bytes{0, 0, 0, 1, 0, 0, 0, 6} + replacement + replacement},
        {"a surrogate in a display's name",
         [] {
             return DisplayInfoSequenceConverter::lower(std::vector{DisplayInfo{3, "\xED\xA0\x80", 1, 2}});
         },
         Bytes{0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 9} + replacement + replacement + replacement +
             Bytes{0, 0, 0, 1, 0, 0, 0, 2}},
    };
    for (const auto& repair : repairs) {
        SCOPED_TRACE(repair.name);
        EXPECT_EQ(fake.take(repair.lower()), repair.bytes);
    }
}

// Bytes that must not read as a value, and the error they give.
struct Refusal {
    std::string name;
    Bytes bytes;
    std::function<void(const ByteBuffer&)> lift;
    Case expected;
};

template <class Converter>
std::function<void(const ByteBuffer&)> lifting() {
    // The value is dropped because only the error matters.
    return [](const ByteBuffer& buffer) { Converter::lift(buffer); };
}

TEST_F(Encodings, MalformedBuffersAreRefusedAndStillFreed) {
    // The rows stay valid up to the spot under test. Mouse button 4, for example, has all 18 bytes
    // of a button event, so only the index can be at fault. Lengths and counts are signed:
    // 0xFFFFFFFF is -1 and 0x80000000 is negative too, and both give the same error as running
    // past the end. Index 0 is refused because cases start at 1.
    const std::vector<Refusal> refusals{
        {"a byte left over",
         {0, 0, 0, 1, 0, 0, 0, 1, 0},
         lifting<VideoCodecSequenceConverter>(),
         Case::incompleteData},
        {"a u32 with three bytes left",
         {0, 0, 0, 1, 0, 0, 2},
         lifting<ResolutionConverter>(),
         Case::bufferOverflow},
        {"a text longer than the buffer",
         {0, 0, 0, 9, 'a'},
         lifting<StringSequenceConverter>(),
         Case::bufferOverflow},
        {"a negative length", {0xFF, 0xFF, 0xFF, 0xFF}, lifting<DataConverter>(), Case::bufferOverflow},
        {"a negative count", {0x80, 0, 0, 0}, lifting<ResolutionSequenceConverter>(), Case::bufferOverflow},
        {"an empty buffer", {}, lifting<InputEventConverter>(), Case::bufferOverflow},
        {"optional tag 2", {2, 0, 0, 0, 0}, lifting<OptionalStringConverter>(), Case::unexpectedOptionalTag},
        {"codec index 0",
         {0, 0, 0, 1, 0, 0, 0, 0},
         lifting<VideoCodecSequenceConverter>(),
         Case::unexpectedEnumCase},
        {"codec index 3",
         {0, 0, 0, 1, 0, 0, 0, 3},
         lifting<VideoCodecSequenceConverter>(),
         Case::unexpectedEnumCase},
        {"input event index 5",
         {0, 0, 0, 5, 0, 4, 1},
         lifting<InputEventConverter>(),
         Case::unexpectedEnumCase},
        {"negative input event index",
         {0xFF, 0xFF, 0xFF, 0xFF},
         lifting<InputEventConverter>(),
         Case::unexpectedEnumCase},
        {"mouse button 4",
         {0, 0, 0, 2, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         lifting<InputEventConverter>(),
         Case::unexpectedEnumCase},
        {"core error index 3",
         {0, 0, 0, 3, 0, 0, 0, 0},
         lifting<CoreErrorConverter>(),
         Case::unexpectedEnumCase},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        try {
            refusal.lift(fake.makeBuffer(refusal.bytes));
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "read without error";
        } catch (const BridgeInternalError& error) {
            EXPECT_EQ(error.kind(), refusal.expected) << error.caseName();
        }
    }
}

TEST_F(Encodings, AnyNonZeroBoolByteReadsAsTrue) {
    // The entry is named 'f', has a directory byte of 2 and a size of 5. Reading the size
    // correctly shows that the odd byte didn't shift what follows.
    const RemoteEntry entry = RemoteEntryConverter::lift(
        fake.makeBuffer({0, 0, 0, 1, 'f', 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(entry.dir);
    EXPECT_EQ(entry.size, 5u);
}

TEST_F(Encodings, NegativeZeroAndNaNSurviveTheRoundTrip) {
    // A row in the table above couldn't test this: NaN is not equal to itself, and -0.0 equals
    // 0.0. The sign and the NaN are therefore checked directly.
    const auto back = InputEventConverter::lift(
        InputEventConverter::lower(InputEvent::scroll(-0.0f, std::numeric_limits<float>::quiet_NaN())));
    const auto& scroll = std::get<InputEvent::Scroll>(back.action);
    EXPECT_TRUE(std::signbit(scroll.dx));
    EXPECT_TRUE(std::isnan(scroll.dy));
}

}  // namespace
}  // namespace ov::bindings::testing

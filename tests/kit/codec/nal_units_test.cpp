/*
 * Checks how an Annex B byte stream is cut into units and how those units become an access unit:
 * parameter sets are taken out and put in a fixed order, delimiters and SEI go, and the slice gets
 * a length in place of its start code. It also checks which units hide a start code, and the
 * Spanish texts of the codec errors. The inputs are written out by hand and the tests share no
 * state.
 */
#include "kit/codec/nal_units.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kit/codec/video_codec_error.hpp"

namespace ov::kit {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::span<const std::uint8_t> s) {
    return {s.begin(), s.end()};
}

TEST(NalUnits, SplitsOnBothStartCodesAndDropsTrailingZeros) {
    const Bytes stream{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 0, 0, 1, 0x65, 0, 0, 3, 4};
    const auto units = splitAnnexB(stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(bytesOf(units[0]), (Bytes{0x67, 1, 2}));
    // Four zeros and a 1 follow the 3 in the stream; none of those zeros may stay on the unit,
    // whether they belong to the next start code or only pad.
    EXPECT_EQ(bytesOf(units[1]), (Bytes{0x68, 3}));
    EXPECT_EQ(bytesOf(units[2]), (Bytes{0x65, 0, 0, 3, 4}));  // emulation prevention kept
    EXPECT_TRUE(splitAnnexB(Bytes{}).empty());
    // A start code with nothing after it gives no unit at all, not an empty one.
    EXPECT_TRUE(splitAnnexB(Bytes{0, 0, 1}).empty());
}

TEST(NalUnits, H264AccessUnitTakesOutSetsAndDropsDelimitersAndSei) {
    // AUD, SEI, PPS, SPS, IDR slice: sets come out SPS first.
    const Bytes stream{0,    0,    0, 1, 0x09, 0xF0, 0,    0,    1,    0x06, 5, 1, 0x80, 0,    0,   1,
                       0x68, 0xCE, 0, 0, 1,    0x67, 0x64, 0x00, 0x28, 0,    0, 1, 0x65, 0x88, 0x84};
    const AccessUnit unit = toAccessUnit(VideoCodec::h264, stream);
    ASSERT_EQ(unit.parameterSets.size(), 2u);
    EXPECT_EQ(bytesOf(unit.parameterSets[0].view()), (Bytes{0x67, 0x64, 0x00, 0x28}));
    EXPECT_EQ(bytesOf(unit.parameterSets[1].view()), (Bytes{0x68, 0xCE}));
    // The slice's three bytes follow their own count, 3, written as four bytes with the highest
    // first.
    EXPECT_EQ(bytesOf(unit.data.view()), (Bytes{0, 0, 0, 3, 0x65, 0x88, 0x84}));
}

TEST(NalUnits, HevcAccessUnitOrdersVpsSpsPps) {
    // PPS (34), VPS (32), prefix SEI (39), SPS (33), AUD (35), IDR_W_RADL (19), suffix SEI (40).
    const Bytes stream{0,    0, 1, 0x44, 1, 0,    0, 1, 0x40, 1, 0,    0, 1,    0x4E, 1, 5, 0,    0, 1,
                       0x42, 1, 0, 0,    1, 0x46, 1, 0, 0,    1, 0x26, 1, 0xAF, 0,    0, 1, 0x50, 1, 7};
    const AccessUnit unit = toAccessUnit(VideoCodec::hevc, stream);
    ASSERT_EQ(unit.parameterSets.size(), 3u);
    // HEVC keeps the unit type above the lowest bit of the first byte: 0x40 >> 1 is 32 (VPS), 0x42
    // gives 33 (SPS) and 0x44 gives 34 (PPS).
    EXPECT_EQ(unit.parameterSets[0].view()[0], 0x40);
    EXPECT_EQ(unit.parameterSets[1].view()[0], 0x42);
    EXPECT_EQ(unit.parameterSets[2].view()[0], 0x44);
    EXPECT_EQ(bytesOf(unit.data.view()), (Bytes{0, 0, 0, 3, 0x26, 1, 0xAF}));
}

TEST(VideoCodecError, DescribesItselfInSpanish) {
    EXPECT_EQ(VideoCodecError::sessionCreation(-12902).description(),
              "No se pudo crear la sesión de vídeo (-12902)");
    EXPECT_EQ(VideoCodecError::encode(-22).description(), "Error al codificar (-22)");
    EXPECT_EQ(VideoCodecError::formatDescription(7).description(), "Parámetros de vídeo no válidos (7)");
    EXPECT_EQ(VideoCodecError::decode(0).description(), "Error al decodificar (0)");
    EXPECT_EQ(VideoCodecError::waitingForKeyframe().description(), "Esperando un fotograma clave");
    EXPECT_STREQ(VideoCodecError::encode(-1).what(), "Error al codificar (-1)");
}

// Emulation prevention keeps 00 00 00, 00 00 01 and 00 00 02 out of every
// unit and a zero byte off its end; a unit with any of them reaches a
// decoder's splitter as two.
TEST(NalUnits, UnitsHidingAStartCodeAreTold) {
    struct Case {
        Bytes unit;
        bool hides;
    };
    // In the cases that hide nothing, a 3 breaks each pair of zeros before a third zero, a 1 or a
    // 2 can follow, and also keeps a closing pair off the unit's end. Single zeros are harmless,
    // and an empty unit has no last byte to be zero.
    const Case cases[] = {
        {{0x06, 0x05, 0, 0, 1, 0x67, 0x42}, true},
        {{0x06, 0x05, 0, 0, 0, 1, 0x67}, true},
        {{0x06, 0, 0, 2, 0x80}, true},
        {{0, 0, 1}, true},
        {{0x65, 0x88, 0}, true},
        {{0x65, 0x88, 0, 0}, true},
        {{0x65, 0, 0, 3, 0, 0, 3, 1}, false},
        {{0x65, 0, 0, 3}, false},
        {{0x65, 0, 3, 0, 4, 0x80}, false},
        {{0x67}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hidesStartCode(c.unit), c.hides) << ::testing::PrintToString(c.unit);
    }
}

}  // namespace
}  // namespace ov::kit

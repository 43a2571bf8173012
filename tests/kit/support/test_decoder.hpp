#pragma once

#include <optional>
#include <vector>

#include "kit/codec/av_handles.hpp"
#include "kit/frames/frame_records.hpp"
#include "tests/kit/support/luma_psnr.hpp"

namespace ov::kit::testing {

// Decodes the frames of our encoder with libavcodec's own decoders, to check
// what a viewer would see.
class TestDecoder {
public:
    explicit TestDecoder(VideoCodec codec);

    // The picture of `frame`, or nothing when it does not decode.
    av::Frame decode(const EncodedFrame& frame);

private:
    av::CodecContext context_;
};

// The Annex B stream of a frame: its parameter sets, then its NAL units, each after a start code.
std::vector<std::uint8_t> annexB(const EncodedFrame& frame);

// The NAL units of a frame's data, or nothing when the data is not an exact chain of 4-byte lengths.
std::optional<std::vector<std::span<const std::uint8_t>>> lengthPrefixedUnits(const SharedBytes& data);

// Peak signal-to-noise ratio of the luma planes, in dB.
double lumaPsnr(const PixelBuffer& source, const AVFrame& decoded);

}  // namespace ov::kit::testing

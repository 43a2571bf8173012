#pragma once

#include <opus/opus.h>

#include <memory>
#include <string>

#include "proto/base/result.hpp"

// Owned libopus encoder and decoder handles, 48 kHz stereo.
namespace ov::client::audio {

struct OpusEncoderFree {
    void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};
struct OpusDecoderFree {
    void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};

using OpusEncoderPtr = std::unique_ptr<OpusEncoder, OpusEncoderFree>;
using OpusDecoderPtr = std::unique_ptr<OpusDecoder, OpusDecoderFree>;

inline constexpr int opus_rate = 48000;
inline constexpr int opus_channels = 2;

// The codec's description of an error code, after "Opus: ".
Error opus_error(int code);

// An encoder for general audio (application mode 2049) at `bitrate` b/s.
Result<OpusEncoderPtr> make_opus_encoder(int bitrate);

Result<OpusDecoderPtr> make_opus_decoder();

}  // namespace ov::client::audio

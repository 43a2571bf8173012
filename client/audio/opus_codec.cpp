/*
 * Creates libopus encoders and decoders in owning handles and turns libopus status codes into
 * errors.
 */
#include "client/audio/opus_codec.hpp"

namespace ov::client::audio {

// Stops the build if the library's constant differs from the mode number given in the header.
static_assert(OPUS_APPLICATION_AUDIO == 2049);

Error opus_error(int code) {
    return Error("Opus: " + std::string(opus_strerror(code)));
}

Result<OpusEncoderPtr> make_opus_encoder(int bitrate) {
    int status = OPUS_OK;
    OpusEncoderPtr encoder(opus_encoder_create(opus_rate, opus_channels, OPUS_APPLICATION_AUDIO, &status));
    // A null handle with an OK status is reported as a failed allocation, so success never carries
    // a null encoder.
    if (status != OPUS_OK || !encoder) return opus_error(status != OPUS_OK ? status : OPUS_ALLOC_FAIL);
    status = opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(bitrate));
    // The handle already owns the encoder, so this return also destroys it.
    if (status != OPUS_OK) return opus_error(status);
    return encoder;
}

Result<OpusDecoderPtr> make_opus_decoder() {
    int status = OPUS_OK;
    OpusDecoderPtr decoder(opus_decoder_create(opus_rate, opus_channels, &status));
    if (status != OPUS_OK || !decoder) return opus_error(status != OPUS_OK ? status : OPUS_ALLOC_FAIL);
    return decoder;
}

}  // namespace ov::client::audio

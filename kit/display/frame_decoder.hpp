#pragma once

#include <functional>
#include <memory>

#include "kit/frames/frame_records.hpp"

namespace ov::kit {

// What the remote receiver asks of a decoder: one frame at a time, each
// picture handed to `onPicture` before decode() returns. Throws
// VideoCodecError for a frame that cannot be decoded, as VideoDecoder does.
// Used from one thread at a time.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    virtual void decode(const EncodedFrame& frame,
                        const std::function<void(const DecodedFrame&)>& onPicture) = 0;
};

// Makes a decoder with a fresh session.
using FrameDecoderFactory = std::function<std::unique_ptr<FrameDecoder>()>;

// libavcodec's decoders, as VideoDecoder sets them up.
std::unique_ptr<FrameDecoder> makeVideoDecoder();

}  // namespace ov::kit

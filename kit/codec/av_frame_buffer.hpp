#pragma once

#include "kit/codec/av_handles.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// A pixel buffer over a decoded FFmpeg frame, without a copy: the frame is
// freed when the last copy of the buffer goes. Empty for a frame whose pixel
// format has no PixelFormat (BGRA or BGR0, NV12, YUV420P).
PixelBuffer wrapFrame(av::Frame frame);

// FFmpeg's name for the layout of a PixelBuffer (NV12 and I420 are video range).
AVPixelFormat avPixelFormatOf(PixelFormat format);

}  // namespace ov::kit

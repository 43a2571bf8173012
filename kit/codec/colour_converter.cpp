/*
 * Converts one image into the caller's picture by one of two paths. BGRA going into I420 of equal
 * size is converted directly and touches no scaler state. Other pairs go through a cached
 * libswscale context, rebuilt when a format or size on either side differs, reading from a frame
 * that points at the image's own planes. The cache is written without a lock, so calls on one
 * converter must not overlap.
 */
#include "kit/codec/colour_converter.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include "kit/codec/av_frame_buffer.hpp"
#include "kit/codec/bgra_to_i420.hpp"

namespace ov::kit {

namespace {

void keepPixels(void*, std::uint8_t*) {}  // the PixelBuffer owns them

// A frame that lends `image`'s planes to the scaler without a copy. The
// scaler takes a reference to the frame's buffer, so the frame needs one; it
// frees nothing, and `image` outlives the conversion.
av::Frame borrowFrame(const PixelBuffer& image, AVPixelFormat format) {
    av::Frame frame(av_frame_alloc());
    if (!frame) return nullptr;
    auto* first = const_cast<std::uint8_t*>(image.plane(0));
    // Widened before multiplying so a large plane cannot overflow int: stride 7680 by 1080 rows
    // gives 8,294,400 bytes. The buffer spans plane 0 only.
    const auto firstSize = static_cast<std::size_t>(image.stride(0)) * image.planeHeight(0);
    frame->buf[0] = av_buffer_create(first, firstSize, keepPixels, nullptr, AV_BUFFER_FLAG_READONLY);
    if (frame->buf[0] == nullptr) return nullptr;
    frame->format = format;
    frame->width = image.width();
    frame->height = image.height();
    for (int p = 0; p < image.planeCount(); ++p) {
        frame->data[p] = const_cast<std::uint8_t*>(image.plane(p));
        frame->linesize[p] = image.stride(p);
    }
    return frame;
}

}  // namespace

bool ColourConverter::convert(const PixelBuffer& image, AVFrame& target) {
    if (!image) return false;
    // The direct converter cannot scale, hence the size test; BGRA for a target of another size
    // falls through to libswscale.
    if (image.format() == PixelFormat::bgra && target.format == AV_PIX_FMT_YUV420P &&
        image.width() == target.width && image.height() == target.height) {
        convertBgraToI420(image.plane(0), image.stride(0), image.width(), image.height(),
                          {target.data[0], target.linesize[0], target.data[1], target.linesize[1],
                           target.data[2], target.linesize[2]});
        return true;
    }
    if (!prepare(image, target)) return false;
    // On success prepare leaves sourceFormat_ equal to the image's format, whether it reused the
    // context or rebuilt it.
    const av::Frame source = borrowFrame(image, sourceFormat_);
    return source && sws_scale_frame(context_.get(), &target, source.get()) >= 0;
}

bool ColourConverter::prepare(const PixelBuffer& image, const AVFrame& target) {
    const AVPixelFormat format = avPixelFormatOf(image.format());
    const auto targetFormat = static_cast<AVPixelFormat>(target.format);
    // The target counts too: going from 1920 × 1080 to 1280 × 720 output rebuilds the context even
    // for an unchanged source.
    if (context_ && format == sourceFormat_ && image.width() == sourceWidth_ &&
        image.height() == sourceHeight_ && targetFormat == targetFormat_ && target.width == targetWidth_ &&
        target.height == targetHeight_) {
        return true;
    }
    context_.reset(sws_alloc_context());
    sourceFormat_ = AV_PIX_FMT_NONE;
    if (!context_ || format == AV_PIX_FMT_NONE) return false;
    SwsContext* c = context_.get();
    av_opt_set_int(c, "srcw", image.width(), 0);
    av_opt_set_int(c, "srch", image.height(), 0);
    av_opt_set_pixel_fmt(c, "src_format", format, 0);
    av_opt_set_int(c, "dstw", target.width, 0);
    av_opt_set_int(c, "dsth", target.height, 0);
    av_opt_set_pixel_fmt(c, "dst_format", targetFormat, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(c, "threads", 0, 0);  // one slice per core
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        context_.reset();
        return false;
    }
    // Screen pixels are full range; the YUV formats we take in and give out are video range.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // White shows the difference: 255 in BGRA becomes luma 235, while video-range YUV input keeps
    // its 235.
    const int sourceFullRange = image.format() == PixelFormat::bgra ? 1 : 0;
    // Contrast and saturation are 16.16 fixed point, so 1 << 16 is 1.0 and the picture is not
    // adjusted.
    sws_setColorspaceDetails(c, bt709, sourceFullRange, bt709, 0, 0, 1 << 16, 1 << 16);
    sourceFormat_ = format;
    sourceWidth_ = image.width();
    sourceHeight_ = image.height();
    targetFormat_ = targetFormat;
    targetWidth_ = target.width;
    targetHeight_ = target.height;
    return true;
}

}  // namespace ov::kit

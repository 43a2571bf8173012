/*
 * Joins the kit's pipeline to an engine host. Each encoded frame is converted and offered to the
 * host, and the outcome goes to on_sent; in the other direction, the host's delegate passes
 * key-frame requests to the pipeline.
 */
#include "testing/glass/glass_host.hpp"

#include <utility>

#include "testing/glass/wire_frames.hpp"

namespace ov::testing {

GlassHost::GlassHost(LocalHost& host, std::function<void(const kit::EncodedFrame&, bool)> on_sent)
    : host_(host), on_sent_(std::move(on_sent)) {
    pipeline_->setDecodeLocally(false);
    pipeline_->setOnEncoded([this](const kit::EncodedFrame& frame) { send(frame); });
    host_.delegate->set_when_keyframe_requested([pipeline = std::weak_ptr(pipeline_)] {
        if (const auto running = pipeline.lock()) running->requestKeyframe();
    });
}

GlassHost::~GlassHost() {
    // The encoded callback captures this, so the pipeline is stopped while host_ and on_sent_
    // still exist.
    pipeline_->stop();
}

void GlassHost::start(const kit::FrameSource& source, kit::VideoCodec codec, std::int64_t bitrate) {
    pipeline_->start({source, codec, bitrate});
}

void GlassHost::stop() {
    pipeline_->stop();
}

void GlassHost::send(const kit::EncodedFrame& frame) {
    const bool sent = host_.host.send_frame(wire_frame(frame));
    if (on_sent_) on_sent_(frame, sent);
}

}  // namespace ov::testing

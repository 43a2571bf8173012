#pragma once

#include <cstdint>
#include <functional>

#include "kit/pipeline/loopback_pipeline.hpp"
#include "testing/engines/local_host.hpp"

namespace ov::testing {

// The host's side of the glass-to-glass runs: the kit's video pipeline
// feeding an engine host, as the program joins them, with the key frames
// the host asks for when it had to drop frames.
class GlassHost {
public:
    // `on_sent` runs for every encoded frame once the host took it (`sent`)
    // or refused it, on the encoder's output thread.
    explicit GlassHost(LocalHost& host,
                       std::function<void(const kit::EncodedFrame&, bool sent)> on_sent = {});
    ~GlassHost();

    GlassHost(const GlassHost&) = delete;
    GlassHost& operator=(const GlassHost&) = delete;

    // Starts the source and the encoder (decoding nothing locally); throws what the pipeline's start throws.
    void start(const kit::FrameSource& source, kit::VideoCodec codec, std::int64_t bitrate);
    void stop();

private:
    void send(const kit::EncodedFrame& frame);

    LocalHost& host_;
    std::function<void(const kit::EncodedFrame&, bool)> on_sent_;
    int keyframe_requests_ = 0;  // those answered so far; on the encoder's output thread only
    kit::LoopbackPipeline pipeline_;
};

}  // namespace ov::testing

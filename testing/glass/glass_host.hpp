#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/pipeline/loopback_pipeline.hpp"
#include "testing/engines/local_host.hpp"

namespace ov::testing {

// The host's side of the glass-to-glass runs: the kit's video pipeline
// feeding an engine host, as the program joins them, with a key frame made
// at once whenever the engine asks for one (an idle screen is captured once
// more for it).
class GlassHost {
public:
    // Make it before a viewer connects to `host`. `on_sent` runs for every
    // encoded frame once the host took it (`sent`) or refused it, on the
    // encoder's output thread.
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
    // Shared with the host's delegate, which may ask for key frames after this object is gone.
    std::shared_ptr<kit::LoopbackPipeline> pipeline_ = std::make_shared<kit::LoopbackPipeline>();
};

}  // namespace ov::testing

/*
 * Adapts VideoDecoder, which reports pictures through a callback set once, to FrameDecoder, whose
 * callback comes with each decode() call.
 */
#include "kit/display/frame_decoder.hpp"

#include <utility>

#include "kit/codec/video_decoder.hpp"

namespace ov::kit {
namespace {

class LibavFrameDecoder final : public FrameDecoder {
public:
    LibavFrameDecoder() {
        decoder_.setOnFrame([this](const DecodedFrame& picture) {
            if (onPicture_) (*onPicture_)(picture);
        });
    }

    void decode(const EncodedFrame& frame,
                const std::function<void(const DecodedFrame&)>& onPicture) override {
        onPicture_ = &onPicture;
        // Pictures come out only within decode(): the caller's function is forgotten however it ends.
        struct Forget {
            // A reference to the member pointer, so that the destructor clears the member itself,
            // also when decoder_.decode() throws.
            const std::function<void(const DecodedFrame&)>*& onPicture;
            ~Forget() { onPicture = nullptr; }
        } forget{onPicture_};
        decoder_.decode(frame);
    }

private:
    // Borrowed from the caller of decode(), not owned; null between calls.
    const std::function<void(const DecodedFrame&)>* onPicture_ = nullptr;
    VideoDecoder decoder_;
};

}  // namespace

std::unique_ptr<FrameDecoder> makeVideoDecoder() {
    return std::make_unique<LibavFrameDecoder>();
}

}  // namespace ov::kit

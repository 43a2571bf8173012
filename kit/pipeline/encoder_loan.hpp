#pragma once

#include <future>
#include <memory>

#include "kit/pipeline/frame_encoder.hpp"

namespace ov::kit {

// One run's encoder, owned here and lent out as shared copies. An encoder
// must never be destroyed on its own output thread, yet a callback running
// there (a keyframe request made while a frame is sent on) may hold a copy
// while the run stops. So the copies never destroy it: destroying the loan
// waits until every copy has come back and then destroys the encoder on the
// destroying thread. Not to be destroyed on a thread that holds a copy.
class EncoderLoan {
public:
    explicit EncoderLoan(std::unique_ptr<FrameEncoder> encoder);
    ~EncoderLoan();

    EncoderLoan(const EncoderLoan&) = delete;
    EncoderLoan& operator=(const EncoderLoan&) = delete;

    std::shared_ptr<FrameEncoder> lend() const { return lent_; }

private:
    std::unique_ptr<FrameEncoder> encoder_;
    std::future<void> allReturned_;
    std::shared_ptr<FrameEncoder> lent_;  // its last copy only signals allReturned_
};

}  // namespace ov::kit

/*
 * Turns the release of the last shared copy into a signal that the destructor waits for.
 */
#include "kit/pipeline/encoder_loan.hpp"

#include <utility>

namespace ov::kit {

EncoderLoan::EncoderLoan(std::unique_ptr<FrameEncoder> encoder) : encoder_(std::move(encoder)) {
    auto returned = std::make_shared<std::promise<void>>();
    allReturned_ = returned->get_future();
    lent_ = std::shared_ptr<FrameEncoder>(
        encoder_.get(), [returned = std::move(returned)](FrameEncoder*) { returned->set_value(); });
}

EncoderLoan::~EncoderLoan() {
    // The loan's own copy goes first; while it lives, the wait below cannot end.
    lent_.reset();
    allReturned_.wait();
    encoder_.reset();
}

}  // namespace ov::kit

/*
 * Carries at most one end reason through a one-place queue; the receiving side moves what it pops
 * into `reason_`, so later calls still see it.
 */
#include "client/viewer/end_signal.hpp"

namespace ov::client::viewer {

EndSignal::EndSignal() : EndSignal(make_bounded_queue<std::string>(1)) {}

bool EndSignal::ended() {
    take();
    return reason_ || receiver_.closed();
}

const std::optional<std::string>& EndSignal::reason() {
    take();
    return reason_;
}

void EndSignal::take() {
    if (reason_) return;
    if (std::optional<std::string> given = receiver_.try_pop()) reason_ = std::move(*given);
}

void EndNotice::give(std::string reason) {
    // After the first call the sender is empty, which makes a repeated call return here.
    if (!sender_) return;
    (void)sender_.try_push(std::move(reason));
    sender_.reset();
}

std::pair<EndNotice, EndSignal> make_end_signal() {
    auto [sender, receiver] = make_bounded_queue<std::string>(1);
    return {EndNotice(std::move(sender)), EndSignal(std::move(receiver))};
}

}  // namespace ov::client::viewer

/*
 * Copies of a created token share one state, so cancelling through one shows in all, and signals
 * only once.
 */
#include "app/core/cancel_token.hpp"

namespace ov::app {

CancelToken CancelToken::create() {
    CancelToken token;
    token.state_ = std::make_shared<detail::CancelState>();
    return token;
}

void CancelToken::cancel() const {
    if (!state_ || state_->cancelled) return;
    state_->cancelled = true;
    emit state_->cancelledChanged();
}

}  // namespace ov::app

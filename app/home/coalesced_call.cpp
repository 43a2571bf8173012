/*
 * A flag absorbs requests until a zero timer fires; it is cleared before the action, which may
 * therefore request another run.
 */
#include "app/home/coalesced_call.hpp"

#include <QTimer>

namespace ov::app {

void CoalescedCall::request() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, context_, [this] {
        pending_ = false;
        action_();
    });
}

}  // namespace ov::app

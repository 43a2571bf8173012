/*
 * Cancels the task's token, then swaps it for a default one.
 */
#include "app/core/task_slot.hpp"

namespace ov::app {

void TaskSlot::cancel() {
    token_.cancel();
    token_ = CancelToken();
}

}  // namespace ov::app

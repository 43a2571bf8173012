/*
 * A zero-delay timer carries each pending run; clearing the flag before `sync_` lets that run
 * schedule another.
 */
#include "app/account/sync_scheduler.hpp"

#include <QTimer>

namespace ov::app {

void SyncScheduler::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, owner_, [this] {
        scheduled_ = false;
        sync_();
    });
}

}  // namespace ov::app

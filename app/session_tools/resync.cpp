/*
 * Gathers requests into one zero-delay timer that runs the callback.
 */
#include "app/session_tools/resync.hpp"

#include <QTimer>

namespace ov::app {

Resync::Resync(QObject* owner, std::function<void()> sync) : QObject(owner), sync_(std::move(sync)) {}

void Resync::schedule() {
    if (scheduled_ || sourceGone_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change during sync_() can schedule another run.
        scheduled_ = false;
        if (!sourceGone_) sync_();
    });
}

}  // namespace ov::app

#pragma once

#include <QObject>

#include <functional>

namespace ov::app {

// Coalesces change notifications into one redraw per turn of the event
// loop: `schedule()` may be called any number of times, `sync` runs once,
// later, and never while it is already running. Dies with its owner.
class SyncScheduler {
public:
    SyncScheduler(QObject* owner, std::function<void()> sync) : owner_(owner), sync_(std::move(sync)) {}

    void schedule();

private:
    QObject* owner_;
    std::function<void()> sync_;
    bool scheduled_ = false;
};

}  // namespace ov::app

#pragma once

#include <QObject>

#include <functional>

namespace ov::app {

// Runs an action once on the next turn of the event loop, however often it
// was requested before then: one redraw per burst of model changes, never
// re-entrant. Nothing runs once `context` is gone.
class CoalescedCall {
public:
    CoalescedCall(QObject* context, std::function<void()> action)
        : context_(context), action_(std::move(action)) {}

    void request();

private:
    QObject* context_;
    std::function<void()> action_;
    bool pending_ = false;
};

}  // namespace ov::app

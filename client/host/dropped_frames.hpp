#pragma once

#include <mutex>

#include "client/host/keyframe_answers.hpp"

namespace ov::client {

// When frames dropped on their way to the viewer ask the application for the
// key frame that mends its picture: only while the transport moves, since a
// key frame asked for while it holds frames back would be dropped as well,
// and at most once per `KeyframeAnswers::min_gap`, as the viewer's own
// requests. A drop while the transport stalls is owed a key frame until the
// transport moves again. Safe to use from any thread.
class DroppedFrames {
public:
    using Clock = KeyframeAnswers::Clock;

    // A frame was dropped: the viewer is owed a key frame.
    void dropped();

    // The transport moves at `now`: true when the application is to be
    // asked now for a key frame owed.
    bool ask_now(Clock::time_point now);

private:
    std::mutex mutex_;
    bool owed_ = false;        // guarded by mutex_
    KeyframeAnswers answers_;  // guarded by mutex_
};

}  // namespace ov::client
